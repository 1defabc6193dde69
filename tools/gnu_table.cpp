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

namespace elfcheck {

namespace {

constexpr int hash_digits = 8;

class gnu_table final : public hash_table {
public:
    gnu_table(const elf_file &file, const section &header, const symbol_table &symbols);

    const char *kind() const override { return "GNU"; }
    table_report check() const override;
    lookup_result lookup(std::string_view name) const override;

private:
    std::uint32_t word(std::uint64_t offset) const
    {
        return static_cast<std::uint32_t>(file_.read(bytes_ + offset, 4));
    }
    std::uint32_t bucket(std::uint64_t b) const { return word(buckets_ + 4 * b); }
    // The chain word of symbol i, in the walk of bucket b; throws unless it
    // is inside the section.
    std::uint32_t chain(std::uint64_t b, std::size_t i) const;
    bool in_bloom(std::uint32_t h) const;
    // The first symbol of bucket b, or 0; throws if out of range.
    std::size_t first(std::uint64_t b) const;
    // Whether symbol i is its bucket's last; throws at the end of the
    // symbol table.
    bool last(std::uint64_t b, std::size_t i) const;

    std::string where_;
    const unsigned char *bytes_;
    std::uint64_t nbuckets_ = 0, symoffset_ = 0, bloom_size_ = 0, bloom_shift_ = 0;
    std::size_t bloom_bits_; // C
    std::uint64_t buckets_ = 0, chains_ = 0; // offsets in the section
    std::uint64_t chain_words_ = 0;
};

gnu_table::gnu_table(const elf_file &file, const section &header, const symbol_table &symbols)
    : hash_table(file, header, symbols), where_("GNU hash table in " + section_label(header)),
      bytes_(file.contents(header)), bloom_bits_(8 * file.fields().addr_size)
{
    const std::uint64_t size = header.size;
    if (size < 16)
        throw elf_error(where_ + ": too small for its header (" + str(size) + " bytes)");
    nbuckets_ = word(0);
    symoffset_ = word(4);
    bloom_size_ = word(8);
    bloom_shift_ = word(12);
    if (nbuckets_ == 0)
        throw elf_error(where_ + ": nbuckets is zero");
    if (bloom_size_ == 0 || (bloom_size_ & (bloom_size_ - 1)) != 0)
        throw elf_error(where_ + ": bloom_size " + str(bloom_size_) + " is not a power of two");
    if (bloom_shift_ >= bloom_bits_)
        throw elf_error(where_ + ": bloom_shift " + str(bloom_shift_) + " is not below " +
                        str(bloom_bits_));
    if (symoffset_ > symbols.size())
        throw elf_error(where_ + ": symoffset " + str(symoffset_) + " is past the " +
                        str(symbols.size()) + " entries of its symbol table");
    // Each count is below 2^32 and each word at most 8 bytes: no overflow.
    buckets_ = 16 + bloom_size_ * (bloom_bits_ / 8);
    chains_ = buckets_ + 4 * nbuckets_;
    if (chains_ > size)
        throw elf_error(where_ + ": its Bloom filter and " + str(nbuckets_) + " buckets need " +
                        str(chains_) + " bytes, more than its " + str(size));
    chain_words_ = (size - chains_) / 4;
}

std::uint32_t gnu_table::chain(std::uint64_t b, std::size_t i) const
{
    if (i - symoffset_ >= chain_words_)
        throw elf_error(where_ + ": the chain of bucket " + str(b) + " runs past the end of "
                        "the section, at symbol " + str(i));
    return word(chains_ + 4 * (i - symoffset_));
}

bool gnu_table::in_bloom(std::uint32_t h) const
{
    const std::size_t w = bloom_bits_ / 8;
    std::uint64_t word = file_.read(bytes_ + 16 + w * ((h / bloom_bits_) % bloom_size_), w);
    // In 64-bit files bloom_shift may be 32 or more; loaders shift the hash
    // as a 64-bit value then, which leaves 0.
    std::uint64_t bits = std::uint64_t{1} << (h % bloom_bits_) |
                         std::uint64_t{1} << ((std::uint64_t{h} >> bloom_shift_) % bloom_bits_);
    return (word & bits) == bits;
}

std::size_t gnu_table::first(std::uint64_t b) const
{
    std::uint32_t i = bucket(b);
    if (i != 0 && (i < symoffset_ || i >= symbols_.size()))
        throw elf_error(where_ + ": bucket " + str(b) + " holds symbol index " + str(i) +
                        ", out of range (symoffset " + str(symoffset_) + ", " +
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
    r.buckets = nbuckets_;

    bucket_marks marks(n, where_);
    auto walk = [&] {
        for (std::uint64_t b = 0; b < nbuckets_; ++b) {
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
    check_symbols(symbols_, {&symbol_table::defined, gnu_hash, hash_digits, nbuckets_,
                             [&](std::size_t i, std::uint32_t h, std::uint64_t b) -> const char * {
                                 if (i < symoffset_)
                                     return "below symoffset, where no lookup looks";
                                 if (!in_bloom(h))
                                     return "its Bloom filter bits are clear";
                                 if (!marks.reached_from(i, b))
                                     return "not in its bucket's run";
                                 if ((chain(b, i) | 1) != (h | 1))
                                     return "its chain word does not match its hash";
                                 return nullptr;
                             }},
                  walk, r);
    return r;
}

lookup_result gnu_table::lookup(std::string_view name) const
{
    lookup_result r;
    r.hash_digits = hash_digits;
    r.hash = gnu_hash(std::string(name).c_str());
    r.bucket = r.hash % nbuckets_;
    if (!in_bloom(r.hash)) {
        r.filtered = true;
        return r;
    }
    std::size_t i = first(r.bucket);
    for (bool done = i == 0; !done; ++i) {
        ++r.compared;
        if ((chain(r.bucket, i) | 1) == (r.hash | 1) && symbols_.defined(i) && symbols_.name_is(i, name)) {
            r.found = true;
            r.index = i;
            break;
        }
        done = last(r.bucket, i);
    }
    return r;
}

} // namespace

std::uint32_t gnu_hash(const char *name)
{
    return elfhash::detail::gnu_hash_bytes(
        elfhash::detail::c_string_bytes{reinterpret_cast<const unsigned char *>(name)});
}

std::unique_ptr<hash_table> open_gnu_table(const elf_file &file, const section &header,
                                           const symbol_table &symbols)
{
    return std::make_unique<gnu_table>(file, header, symbols);
}

} // namespace elfcheck
