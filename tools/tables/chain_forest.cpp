// SPDX-License-Identifier: MIT
#include "chain_forest.hpp"

#include "elf_error.hpp"

namespace elfhash::cli {

chain_forest::chain_forest(std::size_t entries, std::uint64_t buckets, const region &where,
                           const char *entry)
    : where_(where), entry_(entry)
{
    // The tour counts two steps a symbol in 32 bits.
    if (entries > UINT32_MAX / 2 || buckets > UINT32_MAX - 1)
        throw elf_error(where, ": " + str(entries) + " " + entry + "s, more than the table's 32-bit words count");
    from_.assign(entries, 0);
    parent_.assign(entries, 0);
    depth_.assign(entries, 0);
    heads_.assign(static_cast<std::size_t>(buckets), 0);
}

void chain_forest::refuse_loop(std::uint64_t b, std::size_t i) const
{
    throw elf_error(where_, ": the chain of bucket " + str(b) + " loops back to " + entry_ + " " + str(i));
}

void chain_forest::finish()
{
    if (joins_ == 0)
        return;
    // Each symbol's children, counted then placed, and a tour of each tree
    // from its root, without recursion: a chain may be as long as the table.
    const std::size_t n = depth_.size();
    std::vector<std::uint32_t> first(n + 1, 0), children;
    for (std::size_t i = 1; i < n; ++i)
        if (depth_[i] != 0 && parent_[i] != 0)
            ++first[parent_[i] + 1];
    for (std::size_t i = 0; i < n; ++i)
        first[i + 1] += first[i];
    children.resize(first[n]);
    std::vector<std::uint32_t> placed(first.begin(), first.end() - 1);
    for (std::size_t i = 1; i < n; ++i)
        if (depth_[i] != 0 && parent_[i] != 0)
            children[placed[parent_[i]]++] = static_cast<std::uint32_t>(i);
    enter_.assign(n, 0);
    leave_.assign(n, 0);
    std::uint32_t clock = 0;
    std::vector<std::uint32_t> stack, next_child(first.begin(), first.end() - 1);
    for (std::size_t root = 1; root < n; ++root) {
        if (depth_[root] == 0 || parent_[root] != 0)
            continue;
        stack.push_back(static_cast<std::uint32_t>(root));
        enter_[root] = clock++;
        while (!stack.empty()) {
            const std::uint32_t v = stack.back();
            if (next_child[v] < first[v + 1]) {
                const std::uint32_t c = children[next_child[v]++];
                enter_[c] = clock++;
                stack.push_back(c);
            } else {
                leave_[v] = clock++;
                stack.pop_back();
            }
        }
    }
}

} // namespace elfhash::cli
