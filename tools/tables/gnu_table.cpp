// SPDX-License-Identifier: MIT
#include "gnu_table.hpp"

#include "bucket_marks.hpp"
#include "name_hashes.hpp"
#include "symbol_sweep.hpp"

#include <algorithm>
#include <vector>

namespace elfhash::cli {

namespace {

// The four header words, checked, and where the buckets and chains start.
struct gnu_header {
    std::uint64_t nbuckets = 0, symoffset = 0, bloom_size = 0, bloom_shift = 0;
    std::size_t bloom_bits;               // C
    std::uint64_t buckets = 0, chains = 0; // offsets in the table

    gnu_header(const elf_file &file, const extent &table, const unsigned char *bytes)
        : bloom_bits(8 * file.fields().addr_size)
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
};

class gnu_table final : public hash_table {
public:
    gnu_table(const elf_file &file, const extent &table, const symbol_table &symbols,
              work_budget &budget);

    hash_format format() const override { return hash_format::gnu; }
    hash_function function() const override { return hash_function::gnu; }
    table_report check(symbol_filter wanted) const override;
    name_walk walk(std::string_view name,
                   const std::function<bool(std::size_t)> &meet) const override;
    std::optional<rebuild_refusal> rebuild(symbol_filter wanted, unsigned char *out,
                                           std::uint64_t room) const override;

private:
    std::uint32_t word(std::uint64_t offset) const
    {
        return static_cast<std::uint32_t>(file_.read(bytes_ + offset, 4));
    }
    std::uint32_t bucket(std::uint64_t b) const { return word(h_.buckets + 4 * b); }
    // The chain word of symbol i, in the walk of bucket b; throws unless it
    // is inside the table.
    std::uint32_t chain(std::uint64_t b, std::size_t i) const;
    bool in_bloom(std::uint32_t h) const;
    // The first symbol of bucket b, or 0; throws if out of range.
    std::size_t first(std::uint64_t b) const;
    // Whether symbol i is its bucket's last; throws at the end of the
    // symbol table.
    bool last(std::uint64_t b, std::size_t i) const;

    const unsigned char *bytes_;
    gnu_header h_;
    std::uint64_t chain_words_ = 0;
};

gnu_table::gnu_table(const elf_file &file, const extent &table, const symbol_table &symbols,
                     work_budget &budget)
    : hash_table(file, table, symbols, budget), bytes_(file.contents(header_)),
      h_(file, header_, bytes_)
{
    if (h_.symoffset > symbols.size())
        throw elf_error(header_, ": symoffset " + str(h_.symoffset) + " is past the " +
                                     str(symbols.size()) + " entries of its symbol table");
    chain_words_ = (header_.size - h_.chains) / 4;
}

std::uint32_t gnu_table::chain(std::uint64_t b, std::size_t i) const
{
    if (i - h_.symoffset >= chain_words_)
        throw elf_error(header_, ": the chain of bucket " + str(b) +
                                     " runs past the end of the table, at symbol " + str(i));
    return word(h_.chains + 4 * (i - h_.symoffset));
}

bool gnu_table::in_bloom(std::uint32_t h) const
{
    const std::size_t c = h_.bloom_bits;
    std::uint64_t word = file_.read(bytes_ + 16 + c / 8 * ((h / c) % h_.bloom_size), c / 8);
    std::uint64_t bits = std::uint64_t{1} << (h % c) | std::uint64_t{1} << ((h >> h_.bloom_shift) % c);
    return (word & bits) == bits;
}

std::size_t gnu_table::first(std::uint64_t b) const
{
    std::uint32_t i = bucket(b);
    if (i != 0 && (i < h_.symoffset || i >= symbols_.size()))
        throw elf_error(header_, ": bucket " + str(b) + " holds symbol index " + str(i) +
                                     ", out of range (symoffset " + str(h_.symoffset) + ", " +
                                     str(symbols_.size()) + " symbols)");
    return i;
}

bool gnu_table::last(std::uint64_t b, std::size_t i) const
{
    if ((chain(b, i) & 1) != 0)
        return true;
    if (i + 1 == symbols_.size())
        throw elf_error(header_, ": the chain of bucket " + str(b) +
                                     " runs off the end of the symbol table without its "
                                     "last-symbol mark");
    return false;
}

table_report gnu_table::check(symbol_filter wanted) const
{
    const std::size_t n = symbols_.size();
    table_report r;
    r.function = function();
    r.buckets = h_.nbuckets;

    bucket_marks marks(n, header_.where);
    auto walk = [&] {
        for (std::uint64_t b = 0; b < h_.nbuckets; ++b) {
            std::size_t length = 0;
            std::size_t i = first(b);
            for (bool done = i == 0; !done; ++i) {
                marks.reach(i, b);
                ++length;
                done = last(b, i);
            }
            r.count_chain(length);
        }
    };
    sweep_symbols(symbols_,
                  {wanted, hasher_of(function()), h_.nbuckets,
                   [&](std::size_t i, std::uint32_t h, std::uint64_t b) -> std::optional<miss_reason> {
                       if (i < h_.symoffset)
                           return miss_reason::below_symoffset;
                       if (!in_bloom(h))
                           return miss_reason::bloom_clear;
                       if (!marks.reached_from(i, b))
                           return miss_reason::not_in_run;
                       if ((chain(b, i) | 1) != (h | 1))
                           return miss_reason::chain_word_mismatch;
                       return std::nullopt;
                   }},
                  walk, budget_, r);
    return r;
}

name_walk gnu_table::walk(std::string_view name,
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
        if ((chain(r.bucket, i) | 1) == (r.hash | 1) && symbols_.name_is(i, name) && !meet(i))
            break;
        done = last(r.bucket, i);
    }
    return r;
}

std::optional<rebuild_refusal> gnu_table::rebuild(symbol_filter wanted, unsigned char *out,
                                                  std::uint64_t room) const
{
    using reason = rebuild_refusal::reason;
    const std::size_t n = symbols_.size();
    // The symbols with chain words: from symoffset to the end of the symbol
    // table or of the room, but symbol 0, which no bucket word can name.
    const std::uint64_t words = (std::max(room, header_.size) - h_.chains) / 4;
    const std::size_t first = static_cast<std::size_t>(std::max<std::uint64_t>(h_.symoffset, 1));
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(n, h_.symoffset + words));
    for (std::size_t i = 0; i < n; ++i) {
        if ((i >= first && i < end) || !wanted(symbols_, i))
            continue;
        if (i < h_.symoffset)
            return rebuild_refusal{reason::below_symoffset, i, h_.symoffset};
        return rebuild_refusal{reason::past_chains, i, end};
    }

    // Each bucket's symbols must be one run already: moving a symbol would
    // renumber the symbol table, and every relocation and version entry
    // that refers to it.
    name_hashes names(symbols_, hasher_of(function()), budget_);
    std::vector<std::uint32_t> hashes;
    hashes.reserve(end > first ? end - first : 0);
    std::vector<bool> has_run(static_cast<std::size_t>(h_.nbuckets), false);
    auto bucket_of = [&](std::size_t i) { return hashes[i - first] % h_.nbuckets; };
    for (std::size_t i = first; i < end; ++i) {
        hashes.push_back(names.hash(i));
        const std::uint64_t b = bucket_of(i);
        if (i != first && bucket_of(i - 1) == b)
            continue;
        if (has_run[static_cast<std::size_t>(b)]) {
            std::size_t run_end = i - 1;
            while (bucket_of(run_end) != b)
                --run_end;
            return rebuild_refusal{reason::runs_not_grouped, i, 0, b, run_end};
        }
        has_run[static_cast<std::size_t>(b)] = true;
    }
    names.settle();

    const std::size_t c = h_.bloom_bits, word = c / 8;
    std::vector<std::uint64_t> bloom(static_cast<std::size_t>(h_.bloom_size), 0);
    for (std::uint32_t h : hashes)
        bloom[(h / c) % h_.bloom_size] |=
            std::uint64_t{1} << (h % c) | std::uint64_t{1} << ((h >> h_.bloom_shift) % c);
    for (std::size_t k = 0; k < bloom.size(); ++k)
        file_.write(out + 16 + k * word, word, bloom[k]);
    for (std::uint64_t b = 0; b < h_.nbuckets; ++b)
        file_.write(out + h_.buckets + 4 * b, 4, 0);
    for (std::size_t i = first; i < end; ++i) {
        const std::uint64_t b = bucket_of(i);
        if (i == first || bucket_of(i - 1) != b)
            file_.write(out + h_.buckets + 4 * b, 4, i);
        const bool last = i + 1 == end || bucket_of(i + 1) != b;
        file_.write(out + h_.chains + 4 * (i - h_.symoffset), 4, (hashes[i - first] & ~1u) | last);
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<hash_table> open_gnu_table(const elf_file &file, const extent &table,
                                           const symbol_table &symbols, work_budget &budget)
{
    return std::make_unique<gnu_table>(file, table, symbols, budget);
}

table_reach gnu_table_reach(const elf_file &file, const extent &rest)
{
    const unsigned char *bytes = file.contents(rest);
    gnu_header h(file, rest, bytes);
    auto word = [&](std::uint64_t offset) { return file.read(bytes + offset, 4); };
    // Linkers sort the hashed symbols by bucket, so the last run is the one
    // the highest bucket word starts, and it ends at the last-symbol mark.
    std::uint64_t last_bucket = 0, start = 0;
    for (std::uint64_t b = 0; b < h.nbuckets; ++b) {
        if (word(h.buckets + 4 * b) > start) {
            start = word(h.buckets + 4 * b);
            last_bucket = b;
        }
    }
    if (start < h.symoffset) // no run, or one the table's check refuses
        return {h.chains, h.symoffset};
    for (std::uint64_t i = start;; ++i) {
        std::uint64_t at = h.chains + 4 * (i - h.symoffset);
        if (at + 4 > rest.size)
            throw elf_error(rest, ": the chain of bucket " + str(last_bucket) +
                                      " runs past the end of its segment without its "
                                      "last-symbol mark");
        if ((word(at) & 1) != 0)
            return {at + 4, i + 1};
    }
}

} // namespace elfhash::cli
