// SPDX-License-Identifier: MIT
// Writes a SysV hash table (sysv_view.hpp has its layout) into storage the
// caller gives.  Each symbol hashed goes to the head of its bucket's chain
// in index order, as lld and mold enter them, so that each chain runs from
// its highest index down.  (GNU ld and gold enter them in the order of
// their own symbol tables, which the file does not show: their chains hold
// the same symbols, in another order, which sysv_build_in_order takes.)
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

namespace detail {

// The header of a table of nbucket buckets over nchain symbols in out, and
// its words zeroed; an error if out cannot hold it, or nbucket is 0.
inline table_error sysv_start(mutable_byte_span out, unsigned w, byte_order order,
                              std::uint64_t nbucket, std::uint64_t nchain) noexcept
{
    if (nbucket == 0)
        return table_error::no_buckets;
    if (nbucket > out.size / w || nchain > out.size / w - nbucket ||
        out.size / w - nbucket - nchain < 2)
        return table_error::storage_too_small;
    fill_bytes(out.data, 0, static_cast<std::size_t>(sysv_table_size(nbucket, nchain, w)));
    store_word(out.data, w, nbucket, order);
    store_word(out.data + w, w, nchain, order);
    return table_error::none;
}

} // namespace detail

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
    const table_error e = detail::sysv_start(out, w, order, nbucket, nchain);
    if (e != table_error::none)
        return e;
    unsigned char *buckets = out.data + 2 * w, *chains = buckets + nbucket * w;
    for (std::uint64_t i = 1; i < nchain; ++i) {
        if (hashes[i] == not_hashed)
            continue;
        unsigned char *head = buckets + (hashes[i] % nbucket) * w;
        store_word(chains + i * w, w, load_word(head, w, order), order);
        store_word(head, w, i, order);
    }
    return table_error::none;
}

// As sysv_build, but the symbols the table holds are entered[0] to
// entered[count - 1], entered in that order, each to the head of its
// bucket's chain, so that a chain runs from the last entered to the first:
// the order of a linker's own symbol table, as GNU ld and gold enter
// theirs, or the order of a table's chains kept as they were.  hashes[s]
// is read for each symbol s entered.  An error too for a symbol entered
// that is 0 or at or past nchain (index_out_of_range), or that is entered
// twice, which would make its chain loop (chain_loops); out then holds no
// table.
inline table_error sysv_build_in_order(mutable_byte_span out, unsigned word_size, byte_order order,
                                       std::uint64_t nbucket, const std::uint32_t *hashes,
                                       std::uint64_t nchain, const std::uint32_t *entered,
                                       std::size_t count) noexcept
{
    const unsigned w = word_size == 8 ? 8 : 4;
    const table_error e = detail::sysv_start(out, w, order, nbucket, nchain);
    if (e != table_error::none)
        return e;
    unsigned char *buckets = out.data + 2 * w, *chains = buckets + nbucket * w;
    // Every symbol entered has a chain word other than 0 until the end:
    // the last of a chain holds its own index, so that one entered twice
    // is seen without memory of its own.
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t s = entered[k];
        if (s == 0 || s >= nchain)
            return table_error::index_out_of_range;
        unsigned char *head = buckets + (hashes[s] % nbucket) * w, *link = chains + s * w;
        if (load_word(link, w, order) != 0)
            return table_error::chain_loops;
        const std::uint64_t next = load_word(head, w, order);
        store_word(link, w, next == 0 ? s : next, order);
        store_word(head, w, s, order);
    }
    for (std::uint64_t s = 1; s < nchain; ++s)
        if (load_word(chains + s * w, w, order) == s)
            store_word(chains + s * w, w, 0, order);
    return table_error::none;
}

} // namespace elfhash

#endif // ELFHASH_SYSV_BUILDER_HPP
