// SPDX-License-Identifier: MIT
// A view of the GNU symbol versions of a dynamic symbol table, as the
// loader reads them:
//   versym (DT_VERSYM): a 2-byte entry per symbol, the version index in its
//     low 15 bits, bit 15 set for a hidden definition; 0 and 1 are no
//     version;
//   verdef (DT_VERDEF): a chain of 20-byte records, each with its index
//     (vd_ndx), the ELF hash of its name (vd_hash) and, in its first 8-byte
//     auxiliary record, its name; VER_FLG_BASE marks the object's own name,
//     which is no version to the loader;
//   verneed (DT_VERNEED): a chain of 16-byte records, one per file, each
//     with a chain of 16-byte auxiliary records of a version's hash
//     (vna_hash), name and index (vna_other).
// Each link is a byte offset from the record it is in.  The loader reads
// versym only when the object has verdef or verneed, and knows a version
// by its index, which it matches by hash first, then by name.
#ifndef ELFHASH_VERSION_VIEW_HPP
#define ELFHASH_VERSION_VIEW_HPP

#include "bytes.hpp"
#include "symbol_view.hpp"
#include "table_error.hpp"

#include <cstddef>
#include <cstdint>

namespace elfhash {

class version_view {
public:
    // No versions: what a file without versym, or without verdef and
    // verneed, has.
    constexpr version_view() noexcept = default;
    // Tables of size 0 are absent; names are in `strings`.
    version_view(byte_span versym, byte_span verdef, byte_span verneed, byte_span strings,
                 byte_order order) noexcept
        : versym_(versym), verdef_(verdef), verneed_(verneed), strings_(strings), order_(order)
    {
    }

    bool present() const noexcept
    {
        return versym_.size != 0 && (verdef_.size != 0 || verneed_.size != 0);
    }

    // The versym entry of symbol i: false, with an error, where the bytes
    // do not hold it.
    bool versym(std::uint64_t i, std::uint16_t &v, table_error &error) const noexcept
    {
        if (i >= versym_.size / 2) {
            error = table_error::versym_outside;
            return false;
        }
        v = load16(versym_.data + 2 * i, order_);
        return true;
    }

    // Whether the loader knows version index `index` as the version of
    // this name and hash: by the last definition of the index not flagged
    // VER_FLG_BASE, or else the last need of it.
    bool index_is(std::uint16_t index, std::uint32_t hash, name_ref name,
                  table_error &error) const noexcept
    {
        known k;
        if (!last_definition(index, k, error) || (!k.found && !last_need(index, k, error)))
            return false;
        if (!k.found || k.hash != hash)
            return false;
        return symbol_view::string_is(strings_, k.name, name, error);
    }

private:
    struct known {
        bool found = false;
        std::uint32_t hash = 0, name = 0;
    };

    std::uint16_t half(byte_span t, std::uint64_t at) const noexcept
    {
        return load16(t.data + at, order_);
    }
    std::uint32_t word(byte_span t, std::uint64_t at) const noexcept
    {
        return load32(t.data + at, order_);
    }

    // Follows a chain of records of `size` bytes whose link is at
    // `link_at`, from `at`, calling visit(offset) for each: false, with an
    // error, for a record outside the table or chains of more records in
    // all than fit in it (`budget`, shared by the chains of one table:
    // records of a sound one do not overlap).
    template <class Visit>
    bool each(byte_span t, std::uint64_t at, unsigned size, unsigned link_at,
              std::uint64_t &budget, table_error &error, Visit &&visit) const noexcept
    {
        while (budget > 0) {
            --budget;
            if (!t.holds(at, size)) {
                error = table_error::version_outside;
                return false;
            }
            if (!visit(at))
                return false;
            const std::uint32_t next = word(t, at + link_at);
            if (next == 0)
                return true;
            at += next;
        }
        error = table_error::version_outside;
        return false;
    }

    bool last_definition(std::uint16_t index, known &k, table_error &error) const noexcept
    {
        if (verdef_.size == 0)
            return true;
        constexpr std::uint16_t ver_flg_base = 1;
        std::uint64_t budget = verdef_.size / 20;
        return each(verdef_, 0, 20, 16, budget, error, [&](std::uint64_t at) {
            if ((half(verdef_, at + 2) & ver_flg_base) != 0 ||
                (half(verdef_, at + 4) & 0x7fff) != index)
                return true;
            const std::uint64_t aux = at + word(verdef_, at + 12);
            if (!verdef_.holds(aux, 8)) {
                error = table_error::version_outside;
                return false;
            }
            k = {true, word(verdef_, at + 8), word(verdef_, aux)};
            return true;
        });
    }

    bool last_need(std::uint16_t index, known &k, table_error &error) const noexcept
    {
        if (verneed_.size == 0)
            return true;
        std::uint64_t budget = verneed_.size / 16;
        return each(verneed_, 0, 16, 12, budget, error, [&](std::uint64_t at) {
            return each(verneed_, at + word(verneed_, at + 8), 16, 12, budget, error,
                        [&](std::uint64_t aux) {
                            if ((half(verneed_, aux + 6) & 0x7fff) == index)
                                k = {true, word(verneed_, aux), word(verneed_, aux + 8)};
                            return true;
                        });
        });
    }

    byte_span versym_, verdef_, verneed_, strings_;
    byte_order order_ = byte_order::little;
};

} // namespace elfhash

#endif // ELFHASH_VERSION_VIEW_HPP
