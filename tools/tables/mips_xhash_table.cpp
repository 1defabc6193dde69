// SPDX-License-Identifier: MIT
#include "mips_xhash_table.hpp"

#include <elfhash/gnu_builder.hpp>

#include "gnu_layout.hpp"
#include "name_hashes.hpp"
#include "symbol_sweep.hpp"

#include <vector>

namespace elfhash::cli {

namespace {

class mips_xhash_table final : public gnu_layout_table {
public:
    mips_xhash_table(const elf_file &file, const extent &table, const symbol_table &symbols,
                     work_budget &budget);

    hash_format format() const override { return hash_format::mips_xhash; }
    table_report check(const check_rule &rule) const override;
    std::optional<rebuild_refusal> rebuild(symbol_filter wanted, unsigned char *out,
                                           std::uint64_t room) const override;

private:
    std::size_t symbol_of(std::uint64_t, std::size_t i) const override
    {
        return xhash_.symbol_of(i);
    }
    void show_translation(table_contents &out) const override
    {
        for (std::uint64_t i = view_.symoffset(); i < symbols_.size(); ++i)
            out.word(word_array::translation, i, symbol_of(0, static_cast<std::size_t>(i)));
    }

    // The table as the engine's view reads it, with its translation placed
    // by the symbol table's count.
    elfhash::gnu_view xhash_;
    std::uint64_t translation_ = 0; // its offset in the table
    // The position whose translation entry names each symbol, plus 1; 0
    // for none.
    std::vector<std::uint64_t> position_of_;
};

mips_xhash_table::mips_xhash_table(const elf_file &file, const extent &table,
                                   const symbol_table &symbols, work_budget &budget)
    : gnu_layout_table(file, table, symbols, budget, {"position", "position"}),
      position_of_(symbols.size(), 0)
{
    const std::uint64_t n = symbols.size(), positions = n - view_.symoffset();
    const elfhash::gnu_view::opened o = elfhash::gnu_view::open_mips_xhash(
        {bytes_, static_cast<std::size_t>(header_.size)}, file.is64(), file.order(), n);
    const std::uint64_t chains = chains_offset(view_);
    // The header and symoffset were refused above: what is left is the
    // room for the chains and translation.
    if (o.error != elfhash::table_error::none)
        throw elf_error(header_, ": its chains and translation of " + str(positions) +
                                     " positions need " + str(chains + 8 * positions) +
                                     " bytes, more than its " + str(header_.size));
    xhash_ = o.view;
    translation_ = chains + 4 * positions;
    // The loader takes a translation entry as it is: one just past .dynsym
    // makes it read the bytes after the table as a symbol, one farther off
    // makes the lookup of its name fault, and dladdr, which reads every
    // entry, fault for any address.  None of that is a verdict on a name, so
    // such a table is malformed.  So is a symbol named twice, though the
    // loader then misses only the symbol whose entry was overwritten: no
    // linker writes one, and with each symbol at one position at most, the
    // check of a symbol is one test of that position, as in a GNU table's
    // runs (chain_forest).
    for (std::uint64_t i = view_.symoffset(); i < n; ++i) {
        const std::size_t s = symbol_of(0, static_cast<std::size_t>(i));
        if (s >= n)
            throw elf_error(header_, ": the translation entry of position " + str(i) +
                                         " holds symbol index " + str(s) + ", outside the " +
                                         str(n) + " entries of its symbol table");
        if (position_of_[s] != 0)
            throw elf_error(header_, ": the translation entries of positions " +
                                         str(position_of_[s] - 1) + " and " + str(i) +
                                         " both name symbol " + str(s));
        position_of_[s] = i + 1;
    }
}

table_report mips_xhash_table::check(const check_rule &rule) const
{
    table_report r;
    r.function = function();
    r.buckets = view_.nbuckets();

    // A symbol is found only through the position that names it: in its
    // bucket's run, with a chain word that matches its hash.
    chain_forest runs = this->runs();
    auto miss = [&](std::size_t i, std::uint32_t h, std::uint64_t b) -> std::optional<miss_reason> {
        if (!in_bloom(h))
            return miss_reason::bloom_clear;
        if (position_of_[i] == 0)
            return miss_reason::no_translation;
        const std::size_t at = static_cast<std::size_t>(position_of_[i] - 1);
        if (!runs.meets(b, at))
            return miss_reason::not_in_run;
        if (!matches(b, at, h))
            return miss_reason::chain_word_mismatch;
        return std::nullopt;
    };
    auto order = [&](std::size_t i) {
        return runs.order(static_cast<std::size_t>(position_of_[i] - 1));
    };
    sweep_symbols(
        symbols_,
        {rule, hasher_of(function()), each_symbol(view_.nbuckets(), miss), order, shared_,
         [&](std::size_t i) {
             return position_of_[i] != 0 &&
                    runs.reached(static_cast<std::size_t>(position_of_[i] - 1));
         }},
        [&] { walk_runs(runs, r); }, budget_, threads_, r);
    return r;
}

std::optional<rebuild_refusal> mips_xhash_table::rebuild(symbol_filter wanted, unsigned char *out,
                                                         std::uint64_t) const
{
    // The table hashes the symbols its translation names, as many as it has
    // positions; each must be one of them.
    for (std::size_t i = 0; i < symbols_.size(); ++i)
        if (position_of_[i] == 0 && wanted(symbols_, i))
            return rebuild_refusal{rebuild_refusal::reason::no_translation, i};

    // The positions are the table's own order, which .dynsym does not
    // follow: they are laid out anew, by bucket, and the translation with
    // them.  Within a bucket they keep the order they had, the linker's
    // (the order in which a lookup meets symbols of one name), so that a
    // sound table is rebuilt as it is.
    struct entry {
        std::uint32_t hash;
        std::size_t symbol;
    };
    name_hashes names(symbols_, hasher_of(function()), budget_);
    std::vector<entry> entries;
    entries.reserve(symbols_.size() - view_.symoffset());
    for (std::uint64_t i = view_.symoffset(); i < symbols_.size(); ++i) {
        const std::size_t s = symbol_of(0, static_cast<std::size_t>(i));
        entries.push_back({names.hash(s), s});
    }
    names.settle();
    // The order by bucket is the engine's (elfhash/gnu_builder.hpp).
    std::vector<std::uint32_t> unordered(entries.size()), order(entries.size()),
        counts(static_cast<std::size_t>(view_.nbuckets()));
    for (std::size_t k = 0; k < entries.size(); ++k)
        unordered[k] = entries[k].hash;
    elfhash::gnu_order(unordered.data(), unordered.size(),
                       static_cast<std::uint32_t>(view_.nbuckets()), order.data(), counts.data());
    std::vector<std::uint32_t> hashes;
    hashes.reserve(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const entry &e = entries[order[k]];
        file_.write(out + translation_ + 4 * k, 4, e.symbol);
        hashes.push_back(e.hash);
    }
    build_runs(out, static_cast<std::size_t>(view_.symoffset()), hashes);
    return std::nullopt;
}

} // namespace

std::unique_ptr<hash_table> open_mips_xhash_table(const elf_file &file, const extent &table,
                                                  const symbol_table &symbols,
                                                  work_budget &budget)
{
    return std::make_unique<mips_xhash_table>(file, table, symbols, budget);
}

table_reach mips_xhash_table_reach(const elf_file &file, const extent &rest,
                                   const dynamic_segment &dynamic)
{
    // The loader places the translation by this count: without it, it
    // faults as it loads the file.
    if (!dynamic.has(dt::mips_symtabno))
        throw elf_error("the dynamic segment gives DT_MIPS_XHASH but no DT_MIPS_SYMTABNO");
    // The layout's own refusals first, as the table's.
    open_gnu_layout(file, rest);
    const std::uint64_t n = dynamic.value(dt::mips_symtabno);
    const elfhash::gnu_view::opened o = elfhash::gnu_view::open_mips_xhash(
        {file.contents(rest), static_cast<std::size_t>(rest.size)}, file.is64(), file.order(), n);
    // A count the bytes cannot hold leaves them all to the table, whose own
    // check then says so.
    if (o.error != elfhash::table_error::none)
        return {rest.size, n};
    return {o.view.size(), n};
}

} // namespace elfhash::cli
