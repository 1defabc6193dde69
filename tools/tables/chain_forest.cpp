// SPDX-License-Identifier: MIT
#include "chain_forest.hpp"

#include "elf_error.hpp"

#include <algorithm>
#include <cstdint>

namespace elfhash::cli {

chain_forest::chain_forest(std::size_t entries, std::uint64_t buckets, const region &where,
                           const char *entry)
    : where_(where), entry_(entry), buckets_(static_cast<std::size_t>(buckets))
{
    // The tour counts two steps a symbol in 32 bits.
    if (entries > UINT32_MAX / 2 || buckets > UINT32_MAX - 1)
        throw elf_error(where, ": " + str(entries) + " " + entry +
                                   "s, more than the table's 32-bit words count");
    from_.assign(entries, 0);
    depth_.assign(entries, 0);
    // Room for the longest path of most tables, made on the thread that
    // makes the forest: a walk on a helper that allocates pays for an arena
    // of the allocator of its own.
    path_.reserve(64);
}

void chain_forest::refuse_loop(std::uint64_t b, std::size_t i) const
{
    throw elf_error(where_,
                    ": the chain of bucket " + str(b) + " loops back to " + entry_ + " " + str(i));
}

void chain_forest::finish()
{
    if (joined_.empty())
        return;
    const std::size_t n = depth_.size();
    // The symbols a walk met first are a path whose depths follow one
    // another down to the lowest, whose next is where the walk joined an
    // earlier one, or none.  Each walk's symbols, placed by depth: the
    // next of each is the one below it, and the walk's head the highest,
    // or, where the walk met none first, the symbol it joined at.
    std::vector<std::uint32_t> joined_at(buckets_, 0), lowest(buckets_, UINT32_MAX);
    std::vector<std::uint32_t> start(buckets_ + 1, 0), by_depth(n, 0);
    for (const joined_walk &w : joined_)
        joined_at[w.bucket] = w.symbol;
    for (std::size_t i = 1; i < n; ++i)
        if (from_[i] != 0) {
            ++start[from_[i]];
            lowest[from_[i] - 1] = std::min(lowest[from_[i] - 1], depth_[i]);
        }
    for (std::size_t b = 0; b < buckets_; ++b)
        start[b + 1] += start[b];
    for (std::size_t i = 1; i < n; ++i)
        if (from_[i] != 0)
            by_depth[start[from_[i] - 1] + depth_[i] - lowest[from_[i] - 1]] =
                static_cast<std::uint32_t>(i);
    heads_.assign(buckets_, 0);
    for (std::size_t b = 0; b < buckets_; ++b)
        heads_[b] = start[b + 1] > start[b] ? by_depth[start[b + 1] - 1] : joined_at[b];
    std::vector<std::uint32_t> parent(n, 0);
    for (std::size_t i = 1; i < n; ++i)
        if (from_[i] != 0) {
            const std::size_t b = from_[i] - 1, at = start[b] + depth_[i] - lowest[b];
            parent[i] = depth_[i] > lowest[b] ? by_depth[at - 1] : joined_at[b];
        }
    // Each symbol's children, counted then placed, and a tour of each tree
    // from its root, without recursion: a chain may be as long as the table.
    std::vector<std::uint32_t> first(n + 1, 0), children;
    for (std::size_t i = 1; i < n; ++i)
        if (depth_[i] != 0 && parent[i] != 0)
            ++first[parent[i] + 1];
    for (std::size_t i = 0; i < n; ++i)
        first[i + 1] += first[i];
    children.resize(first[n]);
    std::vector<std::uint32_t> placed(first.begin(), first.end() - 1);
    for (std::size_t i = 1; i < n; ++i)
        if (depth_[i] != 0 && parent[i] != 0)
            children[placed[parent[i]]++] = static_cast<std::uint32_t>(i);
    enter_.assign(n, 0);
    leave_.assign(n, 0);
    std::uint32_t clock = 0;
    std::vector<std::uint32_t> stack, next_child(first.begin(), first.end() - 1);
    for (std::size_t root = 1; root < n; ++root) {
        if (depth_[root] == 0 || parent[root] != 0)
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
