// SPDX-License-Identifier: MIT
#include "gnu_layout.hpp"

#include <algorithm>

namespace elfhash::cli {

gnu_header::gnu_header(const elf_file &file, const extent &table, const unsigned char *bytes)
    : bloom_bits(8 * file.fields().addr_size), c_shift_(bloom_bits == 64 ? 6 : 5)
{
    const region &where = table.where;
    if (table.size < 16)
        throw elf_error(where, ": too small for its header (" + str(table.size) + " bytes)");
    auto word = [&](std::size_t k) { return file.read(bytes + 4 * k, 4); };
    nbuckets = word(0);
    symoffset = word(1);
    bloom_size = word(2);
    bloom_shift = word(3);
    if (nbuckets == 0)
        throw elf_error(where, ": nbuckets is zero");
    if (bloom_size == 0 || (bloom_size & (bloom_size - 1)) != 0)
        throw elf_error(where, ": bloom_size " + str(bloom_size) + " is not a power of two");
    // The second Bloom bit is (h >> bloom_shift) % C of the 32-bit hash:
    // a shift of 32 or more is one that loaders take as they please (as
    // a 64-bit shift, modulo 32, or as 0), and no linker writes one.
    if (bloom_shift >= 32)
        throw elf_error(where, ": bloom_shift " + str(bloom_shift) +
                                   ": loaders disagree on a shift of 32 or more");
    // Each count is below 2^32 and each word at most 8 bytes: no overflow.
    buckets = 16 + bloom_size * (bloom_bits / 8);
    chains = buckets + 4 * nbuckets;
    if (chains > table.size)
        throw elf_error(where, ": its Bloom filter and " + str(nbuckets) + " buckets need " +
                                   str(chains) + " bytes, more than its " + str(table.size));
}

gnu_layout_table::gnu_layout_table(const elf_file &file, const extent &table,
                                   const symbol_table &symbols, work_budget &budget,
                                   gnu_entries entries)
    : hash_table(file, table, symbols, budget), bytes_(file.contents(header_)),
      h_(file, header_, bytes_),
      view_(elfhash::gnu_view::open_gnu({bytes_, static_cast<std::size_t>(header_.size)}, file.is64(),
                                        file.big_endian() ? elfhash::byte_order::big
                                                          : elfhash::byte_order::little)
                .view),
      chain_words_((header_.size - h_.chains) / 4), entries_(entries)
{
    if (h_.symoffset > symbols.size())
        throw elf_error(header_, ": symoffset " + str(h_.symoffset) + " is past the " +
                                     str(symbols.size()) + " entries of its symbol table");
}

void gnu_layout_table::bucket_out_of_range(std::uint64_t b, std::uint32_t i) const
{
    throw elf_error(header_, ": bucket " + str(b) + " holds " + entries_.index + " " + str(i) +
                                 ", out of range (symoffset " + str(h_.symoffset) + ", " +
                                 str(symbols_.size()) + " symbols)");
}

void gnu_layout_table::chain_past_table(std::uint64_t b, std::size_t i) const
{
    throw elf_error(header_, ": the chain of bucket " + str(b) +
                                 " runs past the end of the table, at " + entries_.one + " " + str(i));
}

void gnu_layout_table::chain_without_mark(std::uint64_t b) const
{
    throw elf_error(header_, ": the chain of bucket " + str(b) +
                                 " runs off the end of the symbol table without its "
                                 "last-symbol mark");
}

void gnu_layout_table::walk_runs(chain_forest &runs, table_report &r) const
{
    for (std::uint64_t b = 0; b < h_.nbuckets; ++b)
        r.count_chain(runs.walk(b, first(b), [&](std::size_t i) { return last(b, i) ? 0 : i + 1; }));
    runs.finish();
    if (std::optional<table_oddity> joined = runs.joined())
        r.oddities.push_back(*joined);
}

void gnu_layout_table::show_contents(table_contents &out) const
{
    table_header h;
    h.format = format();
    h.nbuckets = h_.nbuckets;
    h.symoffset = h_.symoffset;
    h.bloom_size = h_.bloom_size;
    h.bloom_shift = h_.bloom_shift;
    h.bloom_word_size = static_cast<unsigned>(h_.bloom_bits / 8);
    // The chain words of symbols past the symbol table are no entry's.
    h.chain_words = std::min<std::uint64_t>(chain_words_, symbols_.size() - h_.symoffset);
    out.header(h);
    const std::size_t bytes = h_.bloom_bits / 8;
    for (std::uint64_t k = 0; k < h_.bloom_size; ++k)
        out.word(word_array::bloom, k, file_.read(bytes_ + 16 + bytes * k, bytes));
    for (std::uint64_t b = 0; b < h_.nbuckets; ++b)
        out.word(word_array::buckets, b, word(h_.buckets + 4 * b));
    for (std::uint64_t k = 0; k < h.chain_words; ++k)
        out.word(word_array::chains, h_.symoffset + k, word(h_.chains + 4 * k));
    show_translation(out);
    // Each run as the check walks it: up to where an earlier bucket's walk
    // went on, so that runs that join are shown once.
    chain_forest runs = this->runs();
    for (std::uint64_t b = 0; b < h_.nbuckets; ++b) {
        std::size_t stop = first(b);
        runs.walk(b, stop, [&](std::size_t i) {
            out.entry(b, i, symbol_of(b, i));
            return stop = last(b, i) ? 0 : i + 1;
        });
        if (stop != 0)
            out.joins(b, stop);
    }
}

void gnu_layout_table::write_runs(unsigned char *out, std::size_t first,
                                  const std::vector<std::uint32_t> &hashes) const
{
    const std::size_t word = h_.bloom_bits / 8;
    std::vector<std::uint64_t> bloom(static_cast<std::size_t>(h_.bloom_size), 0);
    for (std::uint32_t h : hashes)
        bloom[h_.bloom_word(h)] |= h_.bloom_mask(h);
    for (std::size_t k = 0; k < bloom.size(); ++k)
        file_.write(out + 16 + k * word, word, bloom[k]);
    for (std::uint64_t b = 0; b < h_.nbuckets; ++b)
        file_.write(out + h_.buckets + 4 * b, 4, 0);
    auto bucket_of = [&](std::size_t k) { return hashes[k] % h_.nbuckets; };
    for (std::size_t k = 0; k < hashes.size(); ++k) {
        const std::uint64_t b = bucket_of(k);
        if (k == 0 || bucket_of(k - 1) != b)
            file_.write(out + h_.buckets + 4 * b, 4, first + k);
        const bool last = k + 1 == hashes.size() || bucket_of(k + 1) != b;
        file_.write(out + h_.chains + 4 * (first + k - h_.symoffset), 4, (hashes[k] & ~1u) | last);
    }
}

name_walk gnu_layout_table::walk(std::string_view name,
                                 const std::function<bool(std::size_t)> &meet) const
{
    name_walk r;
    r.hash = hash_of(function(), name);
    r.bucket = r.hash % h_.nbuckets;
    if (!in_bloom(r.hash)) {
        r.filtered = true;
        return r;
    }
    std::size_t i = first(r.bucket);
    for (bool done = i == 0; !done; ++i) {
        ++r.compared;
        if (matches(r.bucket, i, r.hash)) {
            std::size_t s = symbol_of(r.bucket, i);
            if (symbols_.name_is(s, name) && !meet(s))
                break;
        }
        done = last(r.bucket, i);
    }
    return r;
}

} // namespace elfhash::cli
