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

// The records of the version chains, as a walk meets them: each field as
// the file gives it, and the record's offset in its table.
struct verdef_record { // Elfxx_Verdef
    std::uint64_t offset = 0;
    std::uint16_t version = 0, flags = 0, index = 0, count = 0; // vd_version ... vd_cnt
    std::uint32_t hash = 0, aux = 0, next = 0;                  // vd_hash, vd_aux, vd_next
};
struct verdaux_record { // Elfxx_Verdaux: the name of a definition
    std::uint64_t offset = 0;
    std::uint32_t name = 0, next = 0; // vda_name, vda_next
};
struct verneed_record { // Elfxx_Verneed: one file's versions
    std::uint64_t offset = 0;
    std::uint16_t version = 0, count = 0;          // vn_version, vn_cnt
    std::uint32_t file = 0, aux = 0, next = 0;     // vn_file, vn_aux, vn_next
};
struct vernaux_record { // Elfxx_Vernaux: a version needed from the file
    std::uint64_t offset = 0;
    std::uint32_t hash = 0;                 // vna_hash
    std::uint16_t flags = 0, index = 0;     // vna_flags, vna_other
    std::uint32_t name = 0, next = 0;       // vna_name, vna_next
};

// Where a walk of one version table's chains stopped short.
struct chain_fault {
    enum class kind : unsigned char {
        none,
        outside,    // the record at `offset` runs past the end of the table
        overfull,   // the chains hold more records than fit in the table
        loops_back, // the link of the record at `offset` leads back, to `to`
    };
    enum class record : unsigned char { verdef, verdaux, verneed, vernaux };
    kind what = kind::none;
    record of = record::verdef; // the record read, or whose link leads back
    std::uint64_t offset = 0, to = 0;
};

// A walk of one version table's chains: the bytes of the records read, the
// end of the last, and where it stopped short.  Records of a sound table do
// not overlap, so together they fit in it: more means chains that share
// records, whose walks would cost more than the table's size.
struct chain_walk {
    std::uint64_t used = 0, end = 0;
    chain_fault fault;
    bool failed() const noexcept { return fault.what != chain_fault::kind::none; }
};

// How the loader ranks the records of one version index: it knows the
// index by the last record of the highest rank, a definition before a
// need; a definition flagged VER_FLG_BASE names the object, and is no
// version (rank 0).
constexpr unsigned known_rank(bool need, std::uint16_t flags) noexcept
{
    constexpr std::uint16_t ver_flg_base = 1;
    return need ? 1 : (flags & ver_flg_base) != 0 ? 0 : 2;
}

class version_view {
public:
    // No versions: what a file without versym, or without verdef and
    // verneed, has.
    constexpr version_view() noexcept = default;
    // Tables of size 0 are absent; names are in `strings`.  is64: the
    // object's class, whose address arithmetic a link follows (a 32-bit
    // loader's wraps around, so that a link can lead back).
    version_view(byte_span versym, byte_span verdef, byte_span verneed, byte_span strings,
                 byte_order order, bool is64 = true) noexcept
        : versym_(versym), verdef_(verdef), verneed_(verneed), strings_(strings), order_(order),
          is64_(is64)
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
    // this name and hash (known_version).
    bool index_is(std::uint16_t index, std::uint32_t hash, name_ref name,
                  table_error &error) const noexcept
    {
        known k;
        if (!known_version(index, k, error) || !k.found || k.hash != hash)
            return false;
        return symbol_view::string_is(strings_, k.name, name, error);
    }

    // The record the loader knows index `index` by (known_rank): the last
    // definition of it not flagged VER_FLG_BASE, or else the last need of
    // it.  False, with an error, where a chain cannot be walked.
    struct known {
        bool found = false, need = false;
        std::uint32_t hash = 0, name = 0; // of the record found
        std::uint64_t offset = 0;         // of the Verdef or Vernaux, in its table
    };
    bool known_version(std::uint16_t index, known &k, table_error &error) const noexcept
    {
        k = {};
        unsigned best = 1;
        auto meet = [&](const known &r, std::uint16_t flags) {
            const unsigned rank = known_rank(r.need, flags);
            if (rank >= best) {
                best = rank;
                k = r;
            }
        };
        chain_walk defs, needs;
        // Every record is read, as the loader reads them all.
        const bool walked =
            each_definition(defs, [&](const verdef_record &d) {
                verdaux_record name;
                if (!definition_name(d, defs, name))
                    return false;
                if ((d.index & 0x7fff) == index)
                    meet({true, false, d.hash, name.name, d.offset}, d.flags);
                return true;
            }) && each_need(needs, [&](const verneed_record &n) {
                return each_need_version(n, needs, [&](const vernaux_record &a) {
                    if ((a.index & 0x7fff) == index)
                        meet({true, true, a.hash, a.name, a.offset}, a.flags);
                    return true;
                });
            });
        if (!walked) {
            k = {};
            error = table_error::version_outside;
        }
        return walked;
    }

    // The chain of definitions, from the start of verdef, calling
    // visit(verdef_record) for each, which returns false to stop (and must
    // not throw).  Each walk is false where it stopped short: with w.fault,
    // where the chain could not be walked, else because a visit returned
    // false.  The walks of one table share its chain_walk.
    template <class Visit>
    bool each_definition(chain_walk &w, Visit &&visit) const noexcept
    {
        if (verdef_.size == 0)
            return true;
        return each(verdef_, 0, 20, 16, chain_fault::record::verdef, w, [&](std::uint64_t at) {
            verdef_record d;
            d.offset = at;
            d.version = half(verdef_, at);
            d.flags = half(verdef_, at + 2);
            d.index = half(verdef_, at + 4);
            d.count = half(verdef_, at + 6);
            d.hash = word(verdef_, at + 8);
            d.aux = word(verdef_, at + 12);
            d.next = word(verdef_, at + 16);
            return visit(static_cast<const verdef_record &>(d));
        });
    }

    // The first Verdaux of a definition, which gives its name.
    bool definition_name(const verdef_record &d, chain_walk &w, verdaux_record &a) const noexcept
    {
        const std::uint64_t at = follow(d.offset, d.aux);
        if (!take(verdef_, at, 8, chain_fault::record::verdaux, w))
            return false;
        a.offset = at;
        a.name = word(verdef_, at);
        a.next = word(verdef_, at + 4);
        return true;
    }

    // The chain of needs, from the start of verneed.
    template <class Visit>
    bool each_need(chain_walk &w, Visit &&visit) const noexcept
    {
        if (verneed_.size == 0)
            return true;
        return each(verneed_, 0, 16, 12, chain_fault::record::verneed, w, [&](std::uint64_t at) {
            verneed_record n;
            n.offset = at;
            n.version = half(verneed_, at);
            n.count = half(verneed_, at + 2);
            n.file = word(verneed_, at + 4);
            n.aux = word(verneed_, at + 8);
            n.next = word(verneed_, at + 12);
            return visit(static_cast<const verneed_record &>(n));
        });
    }

    // The chain of the versions of a need.
    template <class Visit>
    bool each_need_version(const verneed_record &n, chain_walk &w, Visit &&visit) const noexcept
    {
        return each(verneed_, follow(n.offset, n.aux), 16, 12, chain_fault::record::vernaux, w,
                    [&](std::uint64_t at) {
                        vernaux_record a;
                        a.offset = at;
                        a.hash = word(verneed_, at);
                        a.flags = half(verneed_, at + 4);
                        a.index = half(verneed_, at + 6);
                        a.name = word(verneed_, at + 8);
                        a.next = word(verneed_, at + 12);
                        return visit(static_cast<const vernaux_record &>(a));
                    });
    }

private:
    std::uint16_t half(byte_span t, std::uint64_t at) const noexcept
    {
        return load16(t.data + at, order_);
    }
    std::uint32_t word(byte_span t, std::uint64_t at) const noexcept
    {
        return load32(t.data + at, order_);
    }

    // Where a link of `step` bytes from `at` leads.
    std::uint64_t follow(std::uint64_t at, std::uint32_t step) const noexcept
    {
        const std::uint64_t to = at + step;
        return is64_ ? to : to & 0xffffffffu;
    }

    // Takes the record of `size` bytes at `at` into the walk: false, with
    // its fault, unless it lies inside the table and the records read so
    // far fit in it.
    static bool take(byte_span t, std::uint64_t at, unsigned size, chain_fault::record of,
                     chain_walk &w) noexcept
    {
        if (!t.holds(at, size)) {
            w.fault = {chain_fault::kind::outside, of, at, 0};
            return false;
        }
        w.used += size;
        if (at + size > w.end)
            w.end = at + size;
        if (w.used > t.size) {
            w.fault = {chain_fault::kind::overfull, of, at, 0};
            return false;
        }
        return true;
    }

    // Follows a chain of records of `size` bytes whose link is at
    // `link_at`, from `at`, calling visit(offset) for each, until a link of
    // 0.  A link must lead on: one that leads back would have the loader
    // walk for ever.
    template <class Visit>
    bool each(byte_span t, std::uint64_t at, unsigned size, unsigned link_at,
              chain_fault::record of, chain_walk &w, Visit &&visit) const noexcept
    {
        for (;;) {
            if (!take(t, at, size, of, w) || !visit(at))
                return false;
            const std::uint32_t next = word(t, at + link_at);
            if (next == 0)
                return true;
            const std::uint64_t to = follow(at, next);
            if (to <= at) {
                w.fault = {chain_fault::kind::loops_back, of, at, to};
                return false;
            }
            at = to;
        }
    }

    byte_span versym_, verdef_, verneed_, strings_;
    byte_order order_ = byte_order::little;
    bool is64_ = true;
};

} // namespace elfhash

#endif // ELFHASH_VERSION_VIEW_HPP
