// SPDX-License-Identifier: MIT
#include "gnu_layout.hpp"

#include <elfhash/gnu_builder.hpp>

#include <algorithm>
#include <cstring>

namespace elfhash::cli {

namespace {

// Reads the part of a table that the GNU layout defines and turns each broken header or run into
// an elf_error naming the table. The constructor opens the view first, and every later step reads
// through it. Checks and dumps walk all buckets through a chain_forest, while a name lookup walks
// one bucket directly, and both step with first() and next(). Rebuilding goes the other way: it
// lays out a fresh table of the same shape and copies all but its header over the caller's bytes.
elfhash::gnu_shape shape_of(const elfhash::gnu_view &view)
{
    return {view.nbuckets(), view.bloom_size(), view.bloom_shift()};
}

} // namespace

// The size of a table with zero hashes is the offset sought, as the chain words come last. With 2
// Bloom words of 8 bytes and 3 buckets that is 16 + 16 + 12 = 44.
std::uint64_t chains_offset(const elfhash::gnu_view &view)
{
    return elfhash::gnu_table_size(shape_of(view), view.bloom_word_size() == 8, 0);
}

elfhash::gnu_view open_gnu_layout(const elf_file &file, const extent &table)
{
    const elfhash::gnu_view::opened t = elfhash::gnu_view::open_gnu(
        {file.contents(table), static_cast<std::size_t>(table.size)}, file.is64(), file.order());
    const region &where = table.where;
    const elfhash::gnu_view &v = t.view;
    // The messages below read the view even when opening failed, to quote the header field that
    // was refused.
    switch (t.error) {
    case elfhash::table_error::none:
        return v;
    case elfhash::table_error::too_small:
        throw elf_error(where, ": too small for its header (" + str(table.size) + " bytes)");
    case elfhash::table_error::no_buckets:
        throw elf_error(where, ": nbuckets is zero");
    case elfhash::table_error::bloom_size:
        throw elf_error(where, ": bloom_size " + str(v.bloom_size()) + " is not a power of two");
    case elfhash::table_error::bloom_shift:
        // The second Bloom bit is (h >> bloom_shift) % C of the 32-bit
        // hash: a shift of 32 or more is one that loaders take as they
        // please (as a 64-bit shift, modulo 32, or as 0), and no linker
        // writes one.
        throw elf_error(where, ": bloom_shift " + str(v.bloom_shift()) +
                                   ": loaders disagree on a shift of 32 or more");
    default: // counts_too_large, the one left
        throw elf_error(where, ": its Bloom filter and " + str(v.nbuckets()) + " buckets need " +
                                   str(chains_offset(v)) + " bytes, more than its " +
                                   str(table.size));
    }
}

// The base class is built first, so header_ is ready for both initialisers that read it.
gnu_layout_table::gnu_layout_table(const elf_file &file, const extent &table,
                                   const symbol_table &symbols, work_budget &budget,
                                   gnu_entries entries)
    : hash_table(file, table, symbols, budget), bytes_(file.contents(header_)),
      view_(open_gnu_layout(file, header_)), entries_(entries)
{
    // A symoffset equal to the symbol count passes: such a table hashes no symbol. Anything larger
    // would make the subtraction of symoffset from the symbol count in show_contents() wrap.
    if (view_.symoffset() > symbols.size())
        throw elf_error(header_, ": symoffset " + str(view_.symoffset()) + " is past the " +
                                     str(symbols.size()) + " entries of its symbol table");
}

void gnu_layout_table::bucket_out_of_range(std::uint64_t b, std::uint64_t i) const
{
    throw elf_error(header_, ": bucket " + str(b) + " holds " + entries_.index + " " + str(i) +
                                 ", out of range (symoffset " + str(view_.symoffset()) + ", " +
                                 str(symbols_.size()) + " symbols)");
}

void gnu_layout_table::run_broken(std::uint64_t b, std::size_t i, elfhash::table_error e) const
{
    // Only this error names the entry, as the chain words ended there; any other is reported as a
    // run that reached the last symbol unmarked.
    if (e == elfhash::table_error::chain_past_table)
        throw elf_error(header_, ": the chain of bucket " + str(b) +
                                     " runs past the end of the table, at " + entries_.one + " " +
                                     str(i));
    throw elf_error(header_, ": the chain of bucket " + str(b) +
                                 " runs off the end of the symbol table without its "
                                 "last-symbol mark");
}

// Buckets go in increasing order, as chain_forest::walk() requires, and finish() must follow the
// last walk, since meets() reads its tour once runs join. A joined run still counts at full
// length: if bucket 0 runs 3, 4, 5 and bucket 1 starts at 4, the second walk reads nothing new yet
// counts 2. Joining is reported as an oddity and does not fail the table.
void gnu_layout_table::walk_runs(chain_forest &runs, table_report &r) const
{
    for (std::uint64_t b = 0; b < view_.nbuckets(); ++b)
        r.count_chain(runs.walk(b, first(b), [&](std::size_t i) { return next(b, i); }));
    runs.finish();
    if (std::optional<table_oddity> joined = runs.joined())
        r.oddities.push_back(*joined);
}

void gnu_layout_table::show_contents(table_contents &out) const
{
    table_header h;
    h.format = format();
    h.nbuckets = view_.nbuckets();
    h.symoffset = view_.symoffset();
    h.bloom_size = view_.bloom_size();
    h.bloom_shift = view_.bloom_shift();
    h.bloom_word_size = view_.bloom_word_size();
    // The chain words of symbols past the symbol table are no entry's.
    h.chain_words =
        std::min<std::uint64_t>(view_.chain_words(), symbols_.size() - view_.symoffset());
    out.header(h);
    for (std::uint64_t k = 0; k < h.bloom_size; ++k)
        out.word(word_array::bloom, k, view_.bloom(k));
    for (std::uint64_t b = 0; b < h.nbuckets; ++b)
        out.word(word_array::buckets, b, view_.bucket(b));
    // Chain word k belongs to entry symoffset + k. With symoffset 4, 10 symbols and 8 chain words,
    // 6 are shown, for entries 4 to 9.
    for (std::uint64_t k = 0; k < h.chain_words; ++k)
        out.word(word_array::chains, h.symoffset + k, view_.chain(h.symoffset + k));
    show_translation(out);
    // Each run as the check walks it: up to where an earlier bucket's walk
    // went on, so that runs that join are shown once.
    chain_forest runs = this->runs();
    for (std::uint64_t b = 0; b < h.nbuckets; ++b) {
        // The callback runs only for entries no earlier bucket met, and stop keeps the entry it
        // last stepped to. Afterwards stop is 0 if the run reached its own end, or else the entry
        // where it joined. If the bucket's first entry was already met, the callback never runs
        // and stop is still that entry.
        std::size_t stop = first(b);
        runs.walk(b, stop, [&](std::size_t i) {
            out.entry(b, i, symbol_of(b, i));
            return stop = next(b, i);
        });
        if (stop != 0)
            out.joins(b, stop);
    }
}

void gnu_layout_table::build_runs(unsigned char *out, std::size_t first,
                                  const std::vector<std::uint32_t> &hashes) const
{
    // The engine writes a table whose symoffset is its first entry; this
    // one keeps its header, whose symoffset may be lower (0, as no bucket
    // word names entry 0), and so its chain words lie further on.
    const elfhash::gnu_shape shape = shape_of(view_);
    const bool is64 = file_.is64();
    std::vector<unsigned char> built(
        static_cast<std::size_t>(elfhash::gnu_table_size(shape, is64, hashes.size())));
    // Passing first as the symoffset makes the bucket words hold real entry numbers. A failure
    // throws before anything is written to out.
    const elfhash::table_error e =
        elfhash::gnu_build({built.data(), built.size()}, shape, is64, file_.order(),
                           static_cast<std::uint32_t>(first), hashes.data(), hashes.size());
    if (e != elfhash::table_error::none)
        throw elf_error(header_, std::string(": cannot be rebuilt: ") + elfhash::describe(e));
    const std::size_t chains = static_cast<std::size_t>(chains_offset(view_));
    // The first 16 bytes, the header, stay as they are in out, so the copy starts behind them and
    // covers the Bloom filter and buckets.
    std::memcpy(out + 16, built.data() + 16, chains - 16);
    // The caller must give first no lower than symoffset and enough room in out. With symoffset 0
    // and first 1, the words land 4 bytes past the chain offset, and entry 0's word is left alone.
    std::memcpy(out + chains + 4 * (first - view_.symoffset()), built.data() + chains,
                4 * hashes.size());
}

name_walk gnu_layout_table::walk(std::string_view name,
                                 const std::function<bool(std::size_t)> &meet) const
{
    name_walk r;
    r.hash = hash_of(function(), name);
    r.bucket = r.hash % view_.nbuckets();
    // A clear Bloom bit proves the name absent, so no bucket or chain word is read and compared
    // stays 0.
    if (!in_bloom(r.hash)) {
        r.filtered = true;
        return r;
    }
    for (std::size_t i = first(r.bucket); i != 0; i = next(r.bucket, i)) {
        ++r.compared;
        // The cheap hash comparison comes first, so the symbol and its name are looked up only for
        // matching entries. The low bit of a chain word marks the end of a run and is ignored:
        // 0x1234 and 0x1235 match. A meet() that returns false ends the walk.
        if (matches(r.bucket, i, r.hash)) {
            std::size_t s = symbol_of(r.bucket, i);
            if (symbols_.name_is(s, name) && !meet(s))
                break;
        }
    }
    return r;
}

} // namespace elfhash::cli
