// SPDX-License-Identifier: MIT
// Writes a GNU hash table (gnu_view.hpp has its layout) into storage the
// caller gives.  A GNU table needs the symbols it hashes (from symoffset
// on, .dynsym's last) grouped by bucket: gnu_order gives an order that
// groups them, keeping the order of the symbols of each bucket (in which a
// lookup meets symbols of one name); the caller lays out .dynsym so, then
// writes the table with gnu_build.
#ifndef ELFHASH_GNU_BUILDER_HPP
#define ELFHASH_GNU_BUILDER_HPP

#include "bucket_choice.hpp"
#include "bytes.hpp"
#include "table_error.hpp"

#include <cstddef>
#include <cstdint>

namespace elfhash {

// Which symbols linkers enter in a GNU table: the defined ones
// (st_shndx not SHN_UNDEF) but the local ones.
constexpr bool gnu_hashes(std::uint32_t shndx, unsigned binding) noexcept
{
    return shndx != 0 && binding != 0;
}

// The bytes of a table of this shape hashing n symbols.
constexpr std::uint64_t gnu_table_size(const gnu_shape &shape, bool is64, std::uint64_t n) noexcept
{
    return 16 + std::uint64_t{shape.bloom_size} * (is64 ? 8 : 4) +
           4 * std::uint64_t{shape.nbuckets} + 4 * n;
}

// The order of n symbols of these GNU hashes that groups them by bucket,
// in bucket order, each bucket's in the order given: order[k] is the
// index (in hashes) of the k-th.  counts is scratch of nbuckets words.
inline void gnu_order(const std::uint32_t *hashes, std::size_t n, std::uint32_t nbuckets,
                      std::uint32_t *order, std::uint32_t *counts) noexcept
{
    detail::fill_bytes(counts, 0, sizeof *counts * nbuckets);
    for (std::size_t k = 0; k < n; ++k)
        ++counts[hashes[k] % nbuckets];
    std::uint32_t start = 0;
    for (std::uint32_t b = 0; b < nbuckets; ++b) {
        const std::uint32_t c = counts[b];
        counts[b] = start;
        start += c;
    }
    for (std::size_t k = 0; k < n; ++k)
        order[counts[hashes[k] % nbuckets]++] = static_cast<std::uint32_t>(k);
}

// Writes the table of the n symbols from symoffset on (symoffset at least
// 1: no bucket word can name symbol 0), whose GNU hashes are hashes[0] to
// hashes[n - 1] in .dynsym's order.  An error if out cannot hold it, the
// shape is one no loader accepts, or the symbols are not grouped by bucket.
inline table_error gnu_build(mutable_byte_span out, const gnu_shape &shape, bool is64,
                             byte_order order, std::uint32_t symoffset,
                             const std::uint32_t *hashes, std::size_t n) noexcept
{
    const unsigned word = is64 ? 8 : 4, bits = 8 * word;
    if (shape.nbuckets == 0)
        return table_error::no_buckets;
    if (shape.bloom_size == 0 || (shape.bloom_size & (shape.bloom_size - 1)) != 0)
        return table_error::bloom_size;
    if (shape.bloom_shift >= 32)
        return table_error::bloom_shift;
    if (symoffset == 0 || std::uint64_t{symoffset} + n > 0xffffffffu)
        return table_error::index_out_of_range;
    const std::uint64_t size = gnu_table_size(shape, is64, n);
    if (size > out.size)
        return table_error::storage_too_small;
    detail::fill_bytes(out.data, 0, static_cast<std::size_t>(size));
    store32(out.data, shape.nbuckets, order);
    store32(out.data + 4, symoffset, order);
    store32(out.data + 8, shape.bloom_size, order);
    store32(out.data + 12, shape.bloom_shift, order);
    unsigned char *bloom = out.data + 16;
    unsigned char *buckets = bloom + std::uint64_t{shape.bloom_size} * word;
    unsigned char *chains = buckets + 4 * std::uint64_t{shape.nbuckets};
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t h = hashes[k];
        unsigned char *w = bloom + word * ((h / bits) & (shape.bloom_size - 1));
        const std::uint64_t mask = std::uint64_t{1} << (h % bits) |
                                   std::uint64_t{1} << ((h >> shape.bloom_shift) % bits);
        store_word(w, word, load_word(w, word, order) | mask, order);
        const std::uint32_t b = h % shape.nbuckets;
        if (k == 0 || hashes[k - 1] % shape.nbuckets != b) {
            if (load32(buckets + 4 * b, order) != 0)
                return table_error::not_grouped;
            store32(buckets + 4 * b, static_cast<std::uint32_t>(symoffset + k), order);
        }
        const bool last = k + 1 == n || hashes[k + 1] % shape.nbuckets != b;
        store32(chains + 4 * k, (h & ~1u) | (last ? 1u : 0u), order);
    }
    return table_error::none;
}

} // namespace elfhash

#endif // ELFHASH_GNU_BUILDER_HPP
