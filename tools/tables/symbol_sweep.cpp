// SPDX-License-Identifier: MIT
#include "symbol_sweep.hpp"

#include <algorithm>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

namespace elfhash::cli {

void table_report::count_chain(std::size_t length)
{
    if (length >= chain_lengths.size())
        chain_lengths.resize(length + 1, 0);
    ++chain_lengths[length];
    longest_chain = std::max(longest_chain, length);
}

void sweep_symbols(const symbol_table &symbols, const sweep_rule &rule,
                   const std::function<void()> &walk, work_budget &budget, table_report &r)
{
    // Chunks big enough that a thread is worth starting.
    constexpr std::size_t least = 4096;
    const std::size_t n = symbols.size();
    const std::size_t chunks = std::clamp<std::size_t>(
        std::min<std::size_t>(std::thread::hardware_concurrency(), n / least), 1, 8);
    std::vector<std::future<table_report>> parts;
    parts.reserve(chunks);
    // The names are hashed while this thread walks the buckets; the rule
    // is applied once the walk is done.  Declared after parts, the promise
    // goes first when anything throws: a chunk still waiting for the walk
    // is told it will not come (broken_promise) before its future waits
    // for the chunk to end.
    std::promise<void> walked;
    auto check = [&symbols, &rule, &budget, walk_done = walked.get_future().share()](
                     std::size_t lo, std::size_t hi) {
        name_hashes names(symbols, rule.hash, budget);
        // Only the hashes are kept; the tests of symbols are cheap to repeat.
        std::vector<std::uint32_t> hashes;
        for (std::size_t i = lo; i < hi; ++i)
            if (rule.symbols.compared(symbols, i))
                hashes.push_back(names.hash(i));
        names.settle();
        walk_done.get();
        table_report part;
        auto h = hashes.begin();
        for (std::size_t i = lo; i < hi; ++i) {
            if (!rule.symbols.compared(symbols, i))
                continue;
            std::uint64_t b = *h % rule.buckets;
            std::optional<miss_reason> reason = rule.miss(i, *h, b);
            if (!reason)
                part.met.push_back({i, *h, rule.order(i)});
            if (rule.symbols.wanted(symbols, i)) {
                ++part.symbols_checked;
                if (reason)
                    part.unreachable.push_back({i, names.name(i), symbols.versions().of(i),
                                                symbols.shndx(i) != 0, *h, b, *reason});
            }
            ++h;
        }
        return part;
    };
    // A table of one chunk is checked on this thread after its walk: a
    // thread of its own would cost more than it saves.
    const auto launch = chunks == 1 ? std::launch::deferred : std::launch::async;
    for (std::size_t k = 0; k < chunks; ++k) {
        // Each chunk has its own copy of check, which outlives this frame's.
        const std::size_t lo = n * k / chunks, hi = n * (k + 1) / chunks;
        try {
            parts.push_back(std::async(launch, check, lo, hi));
        } catch (const std::system_error &) { // no thread to be had: after the walk, then
            parts.push_back(std::async(std::launch::deferred, check, lo, hi));
        }
    }
    // A malformed table is reported as such before any bad name: the
    // chunks learn of it once their names are hashed, and end.
    try {
        walk();
    } catch (...) {
        walked.set_exception(std::current_exception());
        throw;
    }
    walked.set_value();
    for (auto &f : parts) {
        table_report p = f.get();
        r.symbols_checked += p.symbols_checked;
        r.unreachable.insert(r.unreachable.end(), p.unreachable.begin(), p.unreachable.end());
        r.met.insert(r.met.end(), p.met.begin(), p.met.end());
    }
}

} // namespace elfhash::cli
