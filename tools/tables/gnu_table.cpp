// SPDX-License-Identifier: MIT
#include "gnu_table.hpp"

#include <elfhash/symbol_count.hpp>

#include "gnu_layout.hpp"
#include "name_hashes.hpp"
#include "symbol_sweep.hpp"

#include <algorithm>
#include <vector>

namespace elfhash::cli {

namespace {

// Checks, rebuilds and measures GNU hash tables, whose run entries are symbol indices. A check
// walks every run into a chain_forest and then asks, symbol by symbol, whether a lookup would find
// it. A rebuild first proves that the symbol order already suits the table, and only then lets the
// layout class write the new words. Where only the start of a table is known, its extent is worked
// out from the end of its last run.
class gnu_table final : public gnu_layout_table {
public:
    gnu_table(const elf_file &file, const extent &table, const symbol_table &symbols,
              work_budget &budget)
        : gnu_layout_table(file, table, symbols, budget, {"symbol", "symbol index"})
    {
    }

    hash_format format() const override { return hash_format::gnu; }
    table_report check(const check_rule &rule) const override;
    std::optional<rebuild_refusal> rebuild(symbol_filter wanted, unsigned char *out,
                                           std::uint64_t room) const override;

private:
    // The index comes from first() and next(), which bound it by the symbol count, so it needs no
    // range check here.
    std::size_t symbol_of(std::uint64_t, std::size_t i) const override { return i; }
};

table_report gnu_table::check(const check_rule &rule) const
{
    table_report r;
    r.function = function();
    r.buckets = view_.nbuckets();

    chain_forest runs = this->runs();
    // Gives the first reason a lookup of symbol i would fail, in the order a lookup would meet
    // them. It reads runs, which meets nothing until walk_runs() has filled it. matches() must
    // stay last, as it throws for an entry without a chain word instead of giving a reason.
    auto miss = [&](std::size_t i, std::uint32_t h, std::uint64_t b) -> std::optional<miss_reason> {
        if (i < view_.symoffset())
            return miss_reason::below_symoffset;
        if (!in_bloom(h))
            return miss_reason::bloom_clear;
        if (!runs.meets(b, i))
            return view_.has_chain(i) ? miss_reason::not_in_run : miss_reason::past_chain_words;
        if (!matches(b, i, h))
            return miss_reason::chain_word_mismatch;
        return std::nullopt;
    };
    // In a table of 10 symbols, a run of three has depths 3, 2, 1 and so orders 7, 8, 9: the entry
    // a lookup meets first sorts lowest.
    auto order = [&](std::size_t i) { return runs.order(i); };
    sweep_symbols(symbols_,
                  {rule, hasher_of(function()), each_symbol(view_.nbuckets(), miss), order, shared_,
                   [&](std::size_t i) { return runs.reached(i); }},
                  [&] { walk_runs(runs, r); }, budget_, threads_, r);
    return r;
}

std::optional<rebuild_refusal> gnu_table::rebuild(symbol_filter wanted, unsigned char *out,
                                                  std::uint64_t room) const
{
    using reason = rebuild_refusal::reason;
    const std::size_t n = symbols_.size();
    const std::uint64_t symoffset = view_.symoffset(), nbuckets = view_.nbuckets();
    // The symbols with chain words: from symoffset to the end of the symbol
    // table or of the room, but symbol 0, which no bucket word can name.
    const std::uint64_t words = (std::max(room, header_.size) - chains_offset(view_)) / 4;
    const std::size_t first = static_cast<std::size_t>(std::max<std::uint64_t>(symoffset, 1));
    // With symoffset 1, 10 symbols and room for 6 chain words, end is 7, and symbols 7 to 9 cannot
    // be hashed.
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(n, symoffset + words));
    // Symbols from first up to end get a chain word whether wanted or not, since chain words go by
    // position. Only a wanted symbol outside that range stops the rebuild.
    for (std::size_t i = 0; i < n; ++i) {
        if ((i >= first && i < end) || !wanted(symbols_, i))
            continue;
        if (i < symoffset)
            return rebuild_refusal{reason::below_symoffset, i, symoffset};
        return rebuild_refusal{reason::past_chains, i, end};
    }

    // Each bucket's symbols must be one run already: moving a symbol would
    // renumber the symbol table, and every relocation and version entry
    // that refers to it.
    name_hashes names(symbols_, hasher_of(function()), budget_);
    std::vector<std::uint32_t> hashes;
    // end can be below first, as with symoffset 0 and no chain words (0 and 1), where the unsigned
    // difference would wrap to a huge size.
    hashes.reserve(end > first ? end - first : 0);
    std::vector<bool> has_run(static_cast<std::size_t>(nbuckets), false);
    // Valid only for symbols whose hash has been pushed already, from first to the current one.
    auto bucket_of = [&](std::size_t i) { return hashes[i - first] % nbuckets; };
    for (std::size_t i = first; i < end; ++i) {
        hashes.push_back(names.hash(i));
        const std::uint64_t b = bucket_of(i);
        if (i != first && bucket_of(i - 1) == b)
            continue;
        // Buckets may come in any order, but none may come back. With first 1 and buckets 2, 2, 0,
        // 2, symbol 4 reopens bucket 2; run_end steps back from 3 to 2, the end of the earlier
        // run. The search stops in time because has_run proves such a symbol exists.
        if (has_run[static_cast<std::size_t>(b)]) {
            std::size_t run_end = i - 1;
            while (bucket_of(run_end) != b)
                --run_end;
            return rebuild_refusal{reason::runs_not_grouped, i, 0, b, run_end};
        }
        has_run[static_cast<std::size_t>(b)] = true;
    }
    names.settle();
    // Every refusal has returned by now, so a refused rebuild leaves out untouched.
    build_runs(out, first, hashes);
    return std::nullopt;
}

} // namespace

std::unique_ptr<hash_table> open_gnu_table(const elf_file &file, const extent &table,
                                           const symbol_table &symbols, work_budget &budget)
{
    return std::make_unique<gnu_table>(file, table, symbols, budget);
}

table_reach gnu_table_reach(const elf_file &file, const extent &rest, const dynamic_segment &)
{
    // The count is the engine's (elfhash/symbol_count.hpp): the end of the
    // last run, the one the highest bucket word starts, as linkers sort the
    // hashed symbols by bucket.
    const elfhash::gnu_view view = open_gnu_layout(file, rest);
    const elfhash::count_result count = elfhash::symbol_count(view);
    // With chain words at offset 44, symoffset 1 and a count of 6, the table takes 44 + 4 * 5 = 64
    // bytes.
    if (count.error == elfhash::table_error::none)
        return {chains_offset(view) + 4 * (count.count - view.symoffset()), count.count};
    // The count failed, so this finds the bucket to name: the one with the highest word, or the
    // lowest-numbered of several that share it.
    std::uint64_t last_bucket = 0, start = 0;
    for (std::uint64_t b = 0; b < view.nbuckets(); ++b) {
        if (view.bucket(b) > start) {
            start = view.bucket(b);
            last_bucket = b;
        }
    }
    throw elf_error(rest, ": the chain of bucket " + str(last_bucket) +
                              " runs past the end of its segment without its last-symbol mark");
}

} // namespace elfhash::cli
