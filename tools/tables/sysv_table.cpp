// SPDX-License-Identifier: MIT
#include "sysv_table.hpp"

#include <elfhash/sysv_builder.hpp>
#include <elfhash/sysv_view.hpp>

#include "chain_forest.hpp"
#include "name_hashes.hpp"
#include "symbol_sweep.hpp"

#include <algorithm>
#include <vector>

namespace elfhash::cli {

namespace {

// The engine's view of the table at `table`, or the command's message for a
// header no loader can walk, naming its place.
elfhash::sysv_view open_view(const elf_file &file, const extent &table, const unsigned char *bytes)
{
    const elfhash::sysv_view::opened o =
        elfhash::sysv_view::open({bytes, static_cast<std::size_t>(table.size)},
                                 static_cast<unsigned>(file.sysv_word_size()), file.order());
    switch (o.error) {
    case elfhash::table_error::none:
        return o.view;
    case elfhash::table_error::too_small:
        throw elf_error(table, ": too small for nbucket and nchain");
    case elfhash::table_error::no_buckets:
        throw elf_error(table, ": nbucket is zero");
    default:
        throw elf_error(table, ": nbucket " + str(o.nbucket) + " and nchain " + str(o.nchain) +
                                   " do not fit in its " + str(table.size) + " bytes");
    }
}

class sysv_table final : public hash_table {
public:
    sysv_table(const elf_file &file, const extent &table, const symbol_table &symbols,
               work_budget &budget);

    hash_format format() const override { return hash_format::sysv; }
    table_report check(const check_rule &rule) const override;
    name_walk walk(std::string_view name,
                   const std::function<bool(std::size_t)> &meet) const override;
    std::optional<rebuild_refusal> rebuild(symbol_filter wanted, unsigned char *out,
                                           std::uint64_t room) const override;
    void show_contents(table_contents &out) const override;

private:
    // The index that bucket b (from == 0) or chain entry `from` holds.
    std::uint64_t index_at(std::uint64_t b, std::uint64_t from) const
    {
        return from == 0 ? view_.bucket(b) : view_.chain(from);
    }
    // The next symbol of a walk from a bucket (from == 0) or a chain entry.
    // Index 0 (STN_UNDEF) ends the walk before any symbol is read, as the
    // loader's does, whatever nchain and the symbol table's size: a table
    // of nchain 0 whose buckets all hold 0 is walked, and reaches nothing.
    std::size_t next(std::uint64_t b, std::uint64_t from) const
    {
        const std::uint64_t y = index_at(b, from);
        if (y != 0 && y >= walkable_)
            refuse_index(b, from);
        return static_cast<std::size_t>(y);
    }
    // Throws for the index the entry holds, at or past nchain or the
    // symbol table's end.
    [[noreturn]] void refuse_index(std::uint64_t b, std::uint64_t from) const;

    const elfhash::sysv_view view_;
    // The indexes a walk may meet: below nchain, and inside the symbol
    // table.  An nchain past the symbol table's end is walked while no chain
    // reaches past it: the loader would read a symbol that is not there.
    const std::uint64_t walkable_;
};

sysv_table::sysv_table(const elf_file &file, const extent &table, const symbol_table &symbols,
                       work_budget &budget)
    : hash_table(file, table, symbols, budget),
      view_(open_view(file, header_, file.contents(header_))),
      walkable_(std::min<std::uint64_t>(view_.nchain(), symbols.size()))
{
}

void sysv_table::refuse_index(std::uint64_t b, std::uint64_t from) const
{
    const std::uint64_t y = index_at(b, from);
    const std::string entry = from == 0 ? "bucket " + str(b) : "chain entry " + str(from);
    if (y < view_.nchain())
        throw elf_error(header_, ": " + entry + " holds symbol index " + str(y) + ", past the " +
                                     str(symbols_.size()) + " entries of its symbol table");
    throw elf_error(header_, ": " + entry + " holds symbol index " + str(y) +
                                 ", out of range (nchain " + str(view_.nchain()) + ")");
}

table_report sysv_table::check(const check_rule &rule) const
{
    const std::size_t n = symbols_.size();
    table_report r;
    r.function = function();
    r.buckets = view_.nbucket();

    chain_forest chains(n, view_.nbucket(), header_.where);
    auto walk = [&] {
        for (std::uint64_t b = 0; b < view_.nbucket(); ++b)
            r.count_chain(chains.walk(b, next(b, 0), [&](std::size_t i) { return next(b, i); }));
        chains.finish();
    };
    auto miss = [&](std::size_t i, std::uint32_t, std::uint64_t b) -> std::optional<miss_reason> {
        if (chains.meets(b, i))
            return std::nullopt;
        return i < view_.nchain() ? miss_reason::not_in_chain : miss_reason::past_nchain;
    };
    auto order = [&](std::size_t i) { return chains.order(i); };
    sweep_symbols(symbols_,
                  {rule, hasher_of(function()), each_symbol(view_.nbucket(), miss), order, shared_,
                   [&](std::size_t i) { return chains.reached(i); }},
                  walk, budget_, threads_, r);
    if (std::optional<table_oddity> joined = chains.joined())
        r.oddities.push_back(*joined);
    if (view_.nchain() > n)
        r.oddities.push_back({table_oddity::kind::nchain_past_symbols, view_.nchain(), 0, 0, 0, n});
    return r;
}

name_walk sysv_table::walk(std::string_view name,
                           const std::function<bool(std::size_t)> &meet) const
{
    name_walk r;
    r.hash = hash_of(function(), name);
    r.bucket = r.hash % view_.nbucket();
    // The engine's walk (sysv_view::walk) takes no exception from what it
    // meets, where here a name that cannot be read, or the loader's rule,
    // throws; and it leaves indexes past the symbol table to the lookup.  So
    // this walk is the loader's over the view's words, with the same bound:
    // no loop-free chain is longer than the chain array.
    for (std::size_t i = next(r.bucket, 0); i != 0; i = next(r.bucket, i)) {
        if (++r.compared > view_.nchain())
            throw elf_error(header_, ": the chain of bucket " + str(r.bucket) + " loops");
        if (symbols_.name_is(i, name) && !meet(i))
            break;
    }
    return r;
}

std::optional<rebuild_refusal> sysv_table::rebuild(symbol_filter wanted, unsigned char *out,
                                                   std::uint64_t room) const
{
    // Every symbol but the local ones is hashed, as linkers hash them (a
    // local symbol a lookup meets ends its search in the object).  A chain
    // keeps the symbols of its bucket that it has, in their order, the one
    // in which a lookup meets symbols of one name, which the linker chose;
    // those it lacks go to its head in turn, as GNU ld puts every symbol,
    // so that a chain built anew runs from its highest index down.  A sound
    // table is rebuilt as it is.  Symbols from nchain on have no chain
    // word.
    // Chain words past the symbol table's end (an nchain larger than it)
    // are left at zero: no symbol is there.
    const std::size_t n = static_cast<std::size_t>(walkable_);
    for (std::size_t i = n; i < symbols_.size(); ++i)
        if (wanted(symbols_, i))
            return rebuild_refusal{rebuild_refusal::reason::past_nchain, i, view_.nchain()};
    std::vector<std::uint32_t> hashes(n, elfhash::not_hashed);
    name_hashes names(symbols_, hasher_of(function()), budget_);
    for (std::size_t i = 1; i < n; ++i)
        if (elfhash::sysv_hashes(i, symbols_.info(i) >> 4))
            hashes[i] = names.hash(i);
    names.settle();

    // The engine's builder enters each symbol at the head of its chain:
    // first those each chain keeps, from its last to its head, then the
    // others in index order.  The walks of the table as it is meet each
    // symbol once at most.
    const std::uint64_t nbucket = view_.nbucket();
    std::vector<std::uint32_t> entered;
    entered.reserve(n);
    std::vector<bool> kept(n, false), met(n, false);
    for (std::uint64_t b = 0; b < nbucket; ++b) {
        const std::size_t first = entered.size();
        for (std::uint64_t i = view_.bucket(b); i != 0 && i < n && !met[i]; i = view_.chain(i)) {
            met[i] = true;
            if (hashes[i] == elfhash::not_hashed || hashes[i] % nbucket != b)
                continue;
            kept[i] = true;
            entered.push_back(static_cast<std::uint32_t>(i));
        }
        std::reverse(entered.begin() + static_cast<std::ptrdiff_t>(first), entered.end());
    }
    for (std::size_t i = 1; i < n; ++i)
        if (hashes[i] != elfhash::not_hashed && !kept[i])
            entered.push_back(static_cast<std::uint32_t>(i));
    const elfhash::table_error e = elfhash::sysv_build_in_order(
        {out, static_cast<std::size_t>(room)}, view_.word_size(), file_.order(), nbucket,
        hashes.data(), view_.nchain(), entered.data(), entered.size());
    if (e != elfhash::table_error::none) // its own counts always fit its bytes
        throw elf_error(header_, std::string(": ") + elfhash::describe(e));
    return std::nullopt;
}

void sysv_table::show_contents(table_contents &out) const
{
    table_header h;
    h.format = format();
    h.nbuckets = view_.nbucket();
    h.nchain = h.chain_words = view_.nchain();
    out.header(h);
    for (std::uint64_t b = 0; b < view_.nbucket(); ++b)
        out.word(word_array::buckets, b, view_.bucket(b));
    for (std::uint64_t i = 0; i < view_.nchain(); ++i)
        out.word(word_array::chains, i, view_.chain(i));
    // Each chain as the check walks it: up to where an earlier bucket's
    // walk went on, so that chains that join are shown once.
    chain_forest chains(symbols_.size(), view_.nbucket(), header_.where);
    for (std::uint64_t b = 0; b < view_.nbucket(); ++b) {
        std::size_t stop = next(b, 0);
        chains.walk(b, stop, [&](std::size_t i) {
            out.entry(b, i, i);
            return stop = next(b, i);
        });
        if (stop != 0)
            out.joins(b, stop);
    }
}

} // namespace

std::unique_ptr<hash_table> open_sysv_table(const elf_file &file, const extent &table,
                                            const symbol_table &symbols, work_budget &budget)
{
    return std::make_unique<sysv_table>(file, table, symbols, budget);
}

table_reach sysv_table_reach(const elf_file &file, const extent &rest, const dynamic_segment &)
{
    // Counts no walk can start from are the table's fault, found before
    // its size is held against its section's.
    const elfhash::sysv_view view = open_view(file, rest, file.contents(rest));
    return {view.size(), view.nchain()};
}

} // namespace elfhash::cli
