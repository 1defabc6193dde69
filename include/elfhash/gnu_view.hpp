// SPDX-License-Identifier: MIT
// A view of a GNU hash table (SHT_GNU_HASH, DT_GNU_HASH) or of a MIPS xhash
// table (SHT_MIPS_XHASH, DT_MIPS_XHASH), which share a layout:
//   nbuckets, symoffset, bloom_size, bloom_shift    32-bit words
//   bloom[bloom_size]           words of the class's size (4 or 8 bytes)
//   buckets[nbuckets]           32-bit: the first position of each run, or 0
//   chain[]                     32-bit, one per position from symoffset on:
//                               the hash with bit 0 set on a run's last
// and, for xhash alone, translation[nsyms - symoffset], the symbol index of
// each position (MIPS orders .dynsym by its global offset table, so the
// table orders positions of its own).  A GNU table's positions are the
// symbol indexes.  A lookup tests two bits of the Bloom word
// (h / C) % bloom_size, C its bits, then walks the run of bucket
// h % nbuckets, comparing the symbol of each position whose chain word is
// h but for bit 0.
#ifndef ELFHASH_GNU_VIEW_HPP
#define ELFHASH_GNU_VIEW_HPP

#include "bytes.hpp"
#include "table_error.hpp"

#include <cstddef>
#include <cstdint>

namespace elfhash {

class gnu_view {
public:
    struct opened;

    // A GNU table at the start of `bytes`, in a file of this class: an
    // error for a header no loader accepts (no buckets, a bloom_size not a
    // power of two, a shift of 32 or more, which loaders take differently)
    // or one whose Bloom filter and buckets do not fit.  Its chain words
    // are the words after the buckets, up to the end of `bytes`.  With an
    // error the view is not valid(), but past too_small its four header
    // accessors give the words read, for the caller's message.
    static opened open_gnu(byte_span bytes, bool is64, byte_order order) noexcept;
    // A MIPS xhash table, for a symbol table of nsyms entries
    // (DT_MIPS_SYMTABNO): an error too for a symoffset past nsyms, or
    // chains and translation that do not fit.
    static opened open_mips_xhash(byte_span bytes, bool is64, byte_order order,
                                  std::uint64_t nsyms) noexcept;

    constexpr gnu_view() noexcept = default;
    bool valid() const noexcept { return bytes_ != nullptr; }
    bool is_xhash() const noexcept { return translation_ != 0; }

    std::uint32_t nbuckets() const noexcept { return nbuckets_; }
    std::uint32_t symoffset() const noexcept { return symoffset_; }
    std::uint32_t bloom_size() const noexcept { return bloom_size_; }
    std::uint32_t bloom_shift() const noexcept { return bloom_shift_; }
    unsigned bloom_word_size() const noexcept { return bloom_bits_ / 8; }
    // How many chain words the bytes hold (xhash: one per position).
    std::uint64_t chain_words() const noexcept { return chain_words_; }
    // The bytes of the table, to the end of its chain words (xhash: of its
    // translation, which the symbol count places).
    std::uint64_t size() const noexcept
    {
        return (translation_ != 0 ? translation_ : chains_) + 4 * chain_words_;
    }

    // Whether the Bloom filter lets a name of this GNU hash through.
    bool in_bloom(std::uint32_t h) const noexcept
    {
        const unsigned c = bloom_bits_ - 1;
        const std::uint64_t word = load_word(
            bytes_ + 16 + bloom_bits_ / 8 * ((h >> c_shift_) & (bloom_size_ - 1)),
            bloom_bits_ / 8, order_);
        const std::uint64_t bits = std::uint64_t{1} << (h & c) |
                                   std::uint64_t{1} << ((h >> bloom_shift_) & c);
        return (word & bits) == bits;
    }
    // The words, for k < bloom_size(), b < nbuckets() and symoffset() <= i
    // < symoffset() + chain_words() (has_chain(i)).
    std::uint64_t bloom(std::uint64_t k) const noexcept
    {
        return load_word(bytes_ + 16 + bloom_bits_ / 8 * k, bloom_bits_ / 8, order_);
    }
    std::uint32_t bucket(std::uint64_t b) const noexcept { return word(buckets_ + 4 * b); }
    bool has_chain(std::uint64_t i) const noexcept { return i - symoffset_ < chain_words_; }
    std::uint32_t chain(std::uint64_t i) const noexcept
    {
        return word(chains_ + 4 * (i - symoffset_));
    }
    // The symbol of position i: i itself, or its translation entry.
    std::uint32_t symbol_of(std::uint64_t i) const noexcept
    {
        return translation_ == 0 ? static_cast<std::uint32_t>(i)
                                 : word(translation_ + 4 * (i - symoffset_));
    }

    // A run a position at a time, for a caller that walks the runs itself
    // (a checker, a dumper) and bounds the positions by `end`: a GNU
    // table's symbol count, which the table does not give and a walk must
    // not pass.  Each step gives the next position, 0 past the run's last,
    // or the error that stops a walk there.
    struct step {
        std::uint64_t next;
        table_error error;
    };
    // The first position of bucket b's run (0: none): index_out_of_range
    // for a bucket word below symoffset or at or past end, with that word.
    step run_start(std::uint64_t b, std::uint64_t end) const noexcept
    {
        const std::uint64_t i = bucket(b);
        if (i != 0 && (i < symoffset_ || i >= end))
            return {i, table_error::index_out_of_range};
        return {i, table_error::none};
    }
    // The position after i, a position of a run below end:
    // chain_past_table if the bytes do not hold i's chain word,
    // chain_without_mark if the run reaches end unended.
    step run_next(std::uint64_t i, std::uint64_t end) const noexcept
    {
        if (!has_chain(i))
            return {0, table_error::chain_past_table};
        if ((chain(i) & 1) != 0)
            return {0, table_error::none};
        if (i + 1 >= end)
            return {0, table_error::chain_without_mark};
        return {i + 1, table_error::none};
    }

    // The walk of a lookup of a name of this GNU hash: nothing if the Bloom
    // filter rules it out, else meet(s) for the symbol s of each position
    // of its bucket's run whose chain word matches, in order, until meet
    // returns false or the run ends.  An error for a bucket word below
    // symoffset, or a run that reaches past the chain words.  The symbols
    // are not bounded here: the lookup checks them against its symbol
    // table.
    template <class Meet>
    table_error walk(std::uint32_t hash, Meet &&meet) const noexcept
    {
        if (!in_bloom(hash))
            return table_error::none;
        // The steps of run_start and run_next, unbounded, with the chain
        // word that ends a run read once for the match too.
        const step s = run_start(hash % nbuckets_, ~std::uint64_t{0});
        if (s.error != table_error::none || s.next == 0)
            return s.error;
        for (std::uint64_t i = s.next;; ++i) {
            if (!has_chain(i))
                return table_error::chain_past_table;
            const std::uint32_t c = chain(i);
            if (((c ^ hash) >> 1) == 0 && !meet(static_cast<std::size_t>(symbol_of(i))))
                return table_error::none;
            if ((c & 1) != 0)
                return table_error::none;
        }
    }

private:
    std::uint32_t word(std::uint64_t offset) const noexcept
    {
        return load32(bytes_ + offset, order_);
    }
    static opened open_layout(byte_span bytes, bool is64, byte_order order) noexcept;

    const unsigned char *bytes_ = nullptr;
    std::uint32_t nbuckets_ = 0, symoffset_ = 0, bloom_size_ = 0, bloom_shift_ = 0;
    unsigned bloom_bits_ = 64, c_shift_ = 6;
    std::uint64_t buckets_ = 0, chains_ = 0, chain_words_ = 0, translation_ = 0;
    byte_order order_ = byte_order::little;
};

struct gnu_view::opened {
    gnu_view view;
    table_error error;
};

inline gnu_view::opened gnu_view::open_layout(byte_span bytes, bool is64, byte_order order) noexcept
{
    opened r{gnu_view{}, table_error::none};
    if (bytes.size < 16) {
        r.error = table_error::too_small;
        return r;
    }
    gnu_view &v = r.view;
    v.nbuckets_ = load32(bytes.data, order);
    v.symoffset_ = load32(bytes.data + 4, order);
    v.bloom_size_ = load32(bytes.data + 8, order);
    v.bloom_shift_ = load32(bytes.data + 12, order);
    v.bloom_bits_ = is64 ? 64 : 32;
    v.c_shift_ = is64 ? 6 : 5;
    v.order_ = order;
    // Each count is below 2^32 and each word at most 8 bytes: no overflow.
    v.buckets_ = 16 + std::uint64_t{v.bloom_size_} * (v.bloom_bits_ / 8);
    v.chains_ = v.buckets_ + 4 * std::uint64_t{v.nbuckets_};
    if (v.nbuckets_ == 0)
        r.error = table_error::no_buckets;
    else if (v.bloom_size_ == 0 || (v.bloom_size_ & (v.bloom_size_ - 1)) != 0)
        r.error = table_error::bloom_size;
    else if (v.bloom_shift_ >= 32)
        r.error = table_error::bloom_shift;
    else if (v.chains_ > bytes.size)
        r.error = table_error::counts_too_large;
    else
        v.bytes_ = bytes.data;
    return r;
}

inline gnu_view::opened gnu_view::open_gnu(byte_span bytes, bool is64, byte_order order) noexcept
{
    opened r = open_layout(bytes, is64, order);
    if (r.error == table_error::none)
        r.view.chain_words_ = (bytes.size - r.view.chains_) / 4;
    return r;
}

inline gnu_view::opened gnu_view::open_mips_xhash(byte_span bytes, bool is64, byte_order order,
                                                  std::uint64_t nsyms) noexcept
{
    opened r = open_layout(bytes, is64, order);
    if (r.error != table_error::none)
        return r;
    gnu_view &v = r.view;
    const std::uint64_t positions = nsyms - v.symoffset_;
    if (v.symoffset_ > nsyms)
        r.error = table_error::symoffset_past_end;
    else if (positions > (bytes.size - v.chains_) / 8)
        r.error = table_error::counts_too_large;
    if (r.error != table_error::none) {
        r.view = gnu_view{};
        return r;
    }
    v.chain_words_ = positions;
    v.translation_ = v.chains_ + 4 * positions;
    return r;
}

} // namespace elfhash

#endif // ELFHASH_GNU_VIEW_HPP
