// SPDX-License-Identifier: MIT
// How many symbols a hash table implies its symbol table has: the dynamic
// segment gives no count (but on MIPS, DT_MIPS_SYMTABNO), so loaders and
// readers take it from the tables.  A SysV table counts them (nchain); a
// GNU table's symbols end where its last run does, the run the highest
// bucket word starts, as linkers order the hashed symbols by bucket; a
// MIPS xhash table has one position per symbol from symoffset on.
#ifndef ELFHASH_SYMBOL_COUNT_HPP
#define ELFHASH_SYMBOL_COUNT_HPP

#include "gnu_view.hpp"
#include "sysv_view.hpp"
#include "table_error.hpp"

#include <cstdint>

namespace elfhash {

struct count_result {
    std::uint64_t count = 0;
    table_error error = table_error::none;
};

inline count_result symbol_count(const sysv_view &t) noexcept
{
    return {t.nchain(), table_error::none};
}

// An error for a last run that reaches past the chain words unended.
inline count_result symbol_count(const gnu_view &t) noexcept
{
    if (t.is_xhash())
        return {t.symoffset() + t.chain_words(), table_error::none};
    std::uint64_t start = 0;
    for (std::uint64_t b = 0; b < t.nbuckets(); ++b)
        if (t.bucket(b) > start)
            start = t.bucket(b);
    if (start < t.symoffset()) // no run, or one no lookup can walk
        return {t.symoffset(), table_error::none};
    for (std::uint64_t i = start; i - t.symoffset() < t.chain_words(); ++i)
        if ((t.chain(i) & 1) != 0)
            return {i + 1, table_error::none};
    return {0, table_error::chain_past_table};
}

// The most that the tables present imply (each may be left invalid).
inline count_result symbol_count(const sysv_view &sysv, const gnu_view &gnu) noexcept
{
    count_result r;
    if (gnu.valid()) {
        r = symbol_count(gnu);
        if (r.error != table_error::none)
            return r;
    }
    if (sysv.valid() && sysv.nchain() > r.count)
        r.count = sysv.nchain();
    return r;
}

} // namespace elfhash

#endif // ELFHASH_SYMBOL_COUNT_HPP
