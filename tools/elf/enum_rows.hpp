// SPDX-License-Identifier: MIT
// Tables of one row per enumerator: each row names its enumerator, the rows
// are in the order of the values, and the enum ends with count_, which is
// no value of its.  A table with a row missing, or out of place, does not
// compile where it is checked, and a row is found by its value alone.
#ifndef ELFHASH_TOOLS_ELF_ENUM_ROWS_HPP
#define ELFHASH_TOOLS_ELF_ENUM_ROWS_HPP

#include <cstddef>

namespace elfhash::cli {

template <class Row, std::size_t N, class E>
constexpr bool rows_in_order(const Row (&rows)[N], E Row::*of)
{
    if (N != static_cast<std::size_t>(E::count_))
        return false;
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(rows[i].*of) != i)
            return false;
    return true;
}

template <class Row, std::size_t N, class E>
constexpr const Row &row_of(const Row (&rows)[N], E e)
{
    return rows[static_cast<std::size_t>(e)];
}

} // namespace elfhash::cli

#endif
