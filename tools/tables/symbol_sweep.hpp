// SPDX-License-Identifier: MIT
// The engine of the kinds' checks: the walk of a table's buckets on the
// calling thread, while the names of its symbols are hashed in blocks, by
// threads of their own when the table is big enough, as hashing is most of
// a check's work; then a kind's rule applied to every symbol.  Each thread,
// the calling one too once its walk is done, takes the next block as it is
// free, so that a thread slowed down takes fewer.
#ifndef ELFHASH_TOOLS_TABLES_SYMBOL_SWEEP_HPP
#define ELFHASH_TOOLS_TABLES_SYMBOL_SWEEP_HPP

#include "hash_table.hpp"
#include "name_hashes.hpp"
#include "shared_hashes.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace elfhash::cli {

// What a kind's check asks of each symbol that a lookup may compare.
struct sweep_rule {
    const check_rule &symbols; // which symbols those are, and which must be found
    name_hash hash;
    std::uint64_t buckets;
    // Why a lookup of symbol i, of hash h and so bucket b, misses it;
    // nothing when the lookup meets it.  Called from several threads.
    std::function<std::optional<miss_reason>(std::size_t i, std::uint32_t h, std::uint64_t b)> miss;
    // Once the walk is done, the order in which it met symbol i, of those
    // it met (bucket_marks::order of its entry).
    std::function<std::size_t(std::size_t i)> order;
    // The hashes shared with the other tables over the symbol table, if any.
    shared_hashes *shared = nullptr;
};

// How many threads the sweep of a symbol table of this size takes: more
// than one only where each has enough names to hash to be worth starting.
std::size_t sweep_threads(std::size_t symbols);

// Makes the helpers that the sweeps of big tables take, enough for each of
// the files checked at once: a sweep makes those missing, and a caller that
// may have a big table to check makes them earlier, while it reads the file.
void start_sweep_helpers();

// Runs walk(), the walk of the buckets, and applies the rule to every
// symbol once it is done.  What the rule finds (the unreachable symbols,
// those met) is added to r in symbol order.  An error of the walk is thrown
// first, then the first of the symbols'.
void sweep_symbols(const symbol_table &symbols, const sweep_rule &rule,
                   const std::function<void()> &walk, work_budget &budget, table_report &r);

} // namespace elfhash::cli

#endif
