// SPDX-License-Identifier: MIT
// The engine of the kinds' checks: the walk of a table's buckets, while the
// names of its symbols are hashed in blocks, by threads of their own when
// the table is big enough, as hashing is most of a check's work; then a
// kind's rule applied to every symbol.  Each thread, the one that walked
// too once its walk is done, takes the next block as it is free, so that a
// thread slowed down takes fewer.
#ifndef ELFHASH_TOOLS_TABLES_SYMBOL_SWEEP_HPP
#define ELFHASH_TOOLS_TABLES_SYMBOL_SWEEP_HPP

#include "hash_table.hpp"
#include "name_hashes.hpp"
#include "processors.hpp"
#include "shared_hashes.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace elfhash::cli {

// What the rule finds of one symbol, of hash h in bucket h % buckets: met
// by the walk, or missed for `reason`.
struct symbol_verdict {
    std::optional<miss_reason> reason;
    std::uint32_t bucket = 0;
};

// The rule applied to the symbols from begin to end that `compared` marks
// (nonzero), of these hashes, by index: each verdict goes to
// out[i - begin].  Called from several threads, once the walk is done.
using block_rule = std::function<void(std::size_t begin, std::size_t end,
                                      const unsigned char *compared,
                                      const std::uint32_t *hashes, symbol_verdict *out)>;

// The block rule of a kind's rule for one symbol: miss(i, h, b), why a lookup
// of symbol i, of hash h and so bucket b, misses it, or nothing when it meets
// it.  Made here, where it is inlined into one loop: a call through
// std::function for each symbol cost more than the rule itself.
template <class Miss>
block_rule each_symbol(std::uint64_t buckets, Miss miss)
{
    // A bucket count is a 32-bit word of the table: a 32-bit division.
    const std::uint32_t n = static_cast<std::uint32_t>(buckets);
    return [n, miss](std::size_t begin, std::size_t end, const unsigned char *compared,
                     const std::uint32_t *hashes, symbol_verdict *out) {
        for (std::size_t i = begin; i < end; ++i) {
            if (compared[i] == 0)
                continue;
            const std::uint32_t h = hashes[i];
            symbol_verdict &v = out[i - begin];
            v.bucket = h % n;
            v.reason = miss(i, h, std::uint64_t{v.bucket});
        }
    };
}

// What a kind's check asks of each symbol that a lookup may compare.
struct sweep_rule {
    const check_rule &symbols; // which symbols those are, and which must be found
    name_hash hash;
    block_rule verdicts; // each_symbol's
    // The order of symbol i once the walk met it, for the few symbols
    // asked of again: of two that one walk meets, the first has the lower.
    std::function<std::size_t(std::size_t i)> order;
    // The hashes shared with the other tables over the symbol table, if any.
    shared_hashes *shared = nullptr;
    // Whether a walk meets symbol i, once the walk is done: a symbol whose
    // name cannot be read is a fault of the table only if one does, for no
    // lookup reads the name of a symbol that it does not meet.
    std::function<bool(std::size_t i)> reached;
};

// How many threads the sweep of a table of this many names takes, of those
// the share gives one table: more than one only where each has enough
// names to hash to be worth starting.
std::size_t sweep_threads(std::size_t names, const thread_share &threads);

// Makes the helpers that the sweeps of big tables take, enough for each of
// the files the share checks at once: a sweep makes those missing, and a
// caller that may have a big table to check makes them earlier, while it
// reads the file.
void start_sweep_helpers(const thread_share &threads);

// Runs walk(), the walk of the buckets (on a helper, where one is free
// first), and applies the rule to every symbol once it is done, on as many
// threads as the share and the table's size allow.  What the rule finds (the unreachable symbols,
// those met) is added to r in symbol order, whichever thread found it.  An error of the walk is
// thrown first, then the first of the symbols' (of their names, only of those a walk meets; the
// others are a finding of r).
void sweep_symbols(const symbol_table &symbols, const sweep_rule &rule,
                   const std::function<void()> &walk, work_budget &budget,
                   const thread_share &threads, table_report &r);

} // namespace elfhash::cli

#endif
