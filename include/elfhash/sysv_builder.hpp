// SPDX-License-Identifier: MIT
// Writes a SysV hash table (sysv_view.hpp has its layout) into storage the
// caller gives.  Each symbol hashed goes to the head of its bucket's chain
// in index order, as lld and mold enter them, so that each chain runs from
// its highest index down.  (GNU ld and gold enter them in the order of
// their own symbol tables, which the file does not show: their chains hold
// the same symbols, in another order.)
#ifndef ELFHASH_SYSV_BUILDER_HPP
#define ELFHASH_SYSV_BUILDER_HPP

#include "bytes.hpp"
#include "table_error.hpp"

#include <cstddef>
#include <cstdint>

namespace elfhash {

// The hash, in sysv_build's input, of a symbol the table leaves out
// (ELF hashes have 28 bits).
inline constexpr std::uint32_t not_hashed = 0xffffffffu;

// Which symbols linkers enter in a SysV table: every one but symbol 0 and
// the local ones (binding STB_LOCAL).
constexpr bool sysv_hashes(std::size_t index, unsigned binding) noexcept
{
    return index != 0 && binding != 0;
}

// The bytes of a table of nbucket buckets over nchain symbols.
constexpr std::uint64_t sysv_table_size(std::uint64_t nbucket, std::uint64_t nchain,
                                        unsigned word_size) noexcept
{
    return (2 + nbucket + nchain) * word_size;
}

// Writes the table of the symbols 0 to nchain - 1, whose ELF hashes are
// hashes[i] (not_hashed for those it leaves out; symbol 0's is not read),
// with nbucket buckets (bucket_choice.hpp gives the linkers'), in words of
// word_size bytes (4 or 8) in this byte order.  An error if out cannot
// hold it, or nbucket is 0.
inline table_error sysv_build(mutable_byte_span out, unsigned word_size, byte_order order,
                              std::uint64_t nbucket, const std::uint32_t *hashes,
                              std::uint64_t nchain) noexcept
{
    const unsigned w = word_size == 8 ? 8 : 4;
    if (nbucket == 0)
        return table_error::no_buckets;
    if (nbucket > out.size / w || nchain > out.size / w - nbucket ||
        out.size / w - nbucket - nchain < 2)
        return table_error::storage_too_small;
    unsigned char *buckets = out.data + 2 * w, *chains = buckets + nbucket * w;
    detail::fill_bytes(out.data, 0, static_cast<std::size_t>(sysv_table_size(nbucket, nchain, w)));
    store_word(out.data, w, nbucket, order);
    store_word(out.data + w, w, nchain, order);
    for (std::uint64_t i = 1; i < nchain; ++i) {
        if (hashes[i] == not_hashed)
            continue;
        unsigned char *head = buckets + (hashes[i] % nbucket) * w;
        store_word(chains + i * w, w, load_word(head, w, order), order);
        store_word(head, w, i, order);
    }
    return table_error::none;
}

} // namespace elfhash

#endif // ELFHASH_SYSV_BUILDER_HPP
