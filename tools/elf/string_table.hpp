// SPDX-License-Identifier: MIT
// A string table, read once however many symbol tables share it.
#ifndef ELFHASH_TOOLS_ELF_STRING_TABLE_HPP
#define ELFHASH_TOOLS_ELF_STRING_TABLE_HPP

#include "elf_file.hpp"
#include "extent.hpp"

#include <cstdint>

namespace elfhash::cli {

struct string_table {
    // Throws elf_error unless its bytes lie inside the file.
    string_table(const elf_file &file, const extent &where);

    extent where;
    const unsigned char *bytes;
    // One past the last zero: a name starting below it ends inside the
    // table.
    std::uint64_t terminated_below = 0;
};

} // namespace elfhash::cli

#endif
