// SPDX-License-Identifier: MIT
// The GNU hash table (SHT_GNU_HASH, DT_GNU_HASH), in the file's byte order:
//   nbuckets, symoffset, bloom_size, bloom_shift   four 32-bit words
//   bloom[bloom_size]    words of the class's address size (C bits)
//   buckets[nbuckets]    32-bit: the first symbol of each bucket, or 0
//   chain[]              32-bit, one per symbol from symoffset on
// Linkers may leave out the chain words of trailing symbols that no bucket
// reaches (undefined ones); only the words a walk reads must be there.
// A lookup of a name with hash h (32-bit, h = h * 33 + c from 5381):
//  1. bloom[(h / C) % bloom_size] must have bits h % C and
//     (h >> bloom_shift) % C set;
//  2. the walk starts at symbol buckets[h % nbuckets] (0: none);
//  3. a symbol whose chain word equals h but for bit 0 is compared by name;
//     bit 0 set marks the bucket's last symbol, else go on to the next one.
// So each bucket's symbols are contiguous, and those below symoffset (where
// linkers put the undefined ones) are never found.
#include "hash_table.hpp"

#include "elfhash/algorithm.hpp"
#include "elfhash/gnu_algorithm.hpp"

#include <string>
#include <utility>

namespace elfcheck {

namespace {

constexpr int hash_digits = 8;

// The four header words, checked, and where the buckets and chains start.
struct gnu_header {
    std::uint64_t nbuckets = 0, symoffset = 0, bloom_size = 0, bloom_shift = 0;
    std::size_t bloom_bits;               // C
    std::uint64_t buckets = 0, chains = 0; // offsets in the table

    gnu_header(const elf_file &file, const extent &table, const unsigned char *bytes)
        : bloom_bits(8 * file.fields().addr_size)
    {
        const std::string &where = table.label;
        if (table.size < 16)
            throw elf_error(where + ": too small for its header (" + str(table.size) + " bytes)");
        auto word = [&](std::size_t k) { return file.read(bytes + 4 * k, 4); };
        nbuckets = word(0);
        symoffset = word(1);
        bloom_size = word(2);
        bloom_shift = word(3);
        if (nbuckets == 0)
            throw elf_error(where + ": nbuckets is zero");
        if (bloom_size == 0 || (bloom_size & (bloom_size - 1)) != 0)
            throw elf_error(where + ": bloom_size " + str(bloom_size) + " is not a power of two");
        // The second Bloom bit is (h >> bloom_shift) % C of the 32-bit hash:
        // a shift of 32 or more is one that loaders take as they please (as
        // a 64-bit shift, modulo 32, or as 0), and no linker writes one.
        if (bloom_shift >= 32)
            throw elf_error(where + ": bloom_shift " + str(bloom_shift) +
                            ": loaders disagree on a shift of 32 or more");
        // Each count is below 2^32 and each word at most 8 bytes: no overflow.
        buckets = 16 + bloom_size * (bloom_bits / 8);
        chains = buckets + 4 * nbuckets;
        if (chains > table.size)
            throw elf_error(where + ": its Bloom filter and " + str(nbuckets) + " buckets need " +
                            str(chains) + " bytes, more than its " + str(table.size));
    }
};

class gnu_table final : public hash_table {
public:
    gnu_table(const elf_file &file, const table_site &site, const symbol_table &symbols,
              work_budget &budget);

    const char *kind() const override { return "GNU"; }
    table_report check() const override;
    lookup_result lookup(const version_query &query) const override;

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

    const std::string &where_;
    const unsigned char *bytes_;
    gnu_header h_;
    std::uint64_t chain_words_ = 0;
};

gnu_table::gnu_table(const elf_file &file, const table_site &site, const symbol_table &symbols,
                     work_budget &budget)
    : hash_table(file, site, symbols, budget), where_(header_.label),
      bytes_(file.contents(header_)), h_(file, header_, bytes_)
{
    if (h_.symoffset > symbols.size())
        throw elf_error(where_ + ": symoffset " + str(h_.symoffset) + " is past the " +
                        str(symbols.size()) + " entries of its symbol table");
    chain_words_ = (header_.size - h_.chains) / 4;
}

std::uint32_t gnu_table::chain(std::uint64_t b, std::size_t i) const
{
    if (i - h_.symoffset >= chain_words_)
        throw elf_error(where_ + ": the chain of bucket " + str(b) + " runs past the end of "
                        "the table, at symbol " + str(i));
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
        throw elf_error(where_ + ": bucket " + str(b) + " holds symbol index " + str(i) +
                        ", out of range (symoffset " + str(h_.symoffset) + ", " +
                        str(symbols_.size()) + " symbols)");
    return i;
}

bool gnu_table::last(std::uint64_t b, std::size_t i) const
{
    if ((chain(b, i) & 1) != 0)
        return true;
    if (i + 1 == symbols_.size())
        throw elf_error(where_ + ": the chain of bucket " + str(b) +
                        " runs off the end of the symbol table without its last-symbol mark");
    return false;
}

table_report gnu_table::check() const
{
    const std::size_t n = symbols_.size();
    table_report r;
    r.buckets = h_.nbuckets;

    bucket_marks marks(n, where_);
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
    check_symbols(symbols_, {&symbol_table::returnable, gnu_hash, hash_digits, h_.nbuckets,
                             [&](std::size_t i, std::uint32_t h, std::uint64_t b) -> const char * {
                                 if (i < h_.symoffset)
                                     return "below symoffset, where no lookup looks";
                                 if (!in_bloom(h))
                                     return "its Bloom filter bits are clear";
                                 if (!marks.reached_from(i, b))
                                     return "not in its bucket's run";
                                 if ((chain(b, i) | 1) != (h | 1))
                                     return "its chain word does not match its hash";
                                 return nullptr;
                             }},
                  walk, budget_, r);
    return r;
}

lookup_result gnu_table::lookup(const version_query &query) const
{
    lookup_result r;
    r.hash_digits = hash_digits;
    r.hash = gnu_hash(std::string(query.name).c_str());
    r.bucket = r.hash % h_.nbuckets;
    if (!in_bloom(r.hash)) {
        r.filtered = true;
        return r;
    }
    version_search search(query);
    std::size_t i = first(r.bucket);
    for (bool done = i == 0; !done; ++i) {
        ++r.compared;
        if ((chain(r.bucket, i) | 1) == (r.hash | 1) && symbols_.looked_up(i) &&
            symbols_.name_is(i, query.name) &&
            !search.consider(i, symbols_.at(i), symbols_.versions().of(i)))
            break;
        done = last(r.bucket, i);
    }
    r.take(search);
    return r;
}

} // namespace

std::uint32_t gnu_hash(const char *name)
{
    return elfhash::detail::gnu_hash_bytes(
        elfhash::detail::c_string_bytes{reinterpret_cast<const unsigned char *>(name)});
}

std::unique_ptr<hash_table> open_gnu_table(const elf_file &file, const table_site &site,
                                           const symbol_table &symbols, work_budget &budget)
{
    return std::make_unique<gnu_table>(file, site, symbols, budget);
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
            throw elf_error(rest.label + ": the chain of bucket " + str(last_bucket) +
                            " runs past the end of its segment without its last-symbol mark");
        if ((word(at) & 1) != 0)
            return {at + 4, i + 1};
    }
}

} // namespace elfcheck
