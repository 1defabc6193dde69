// SPDX-License-Identifier: MIT
// A string table, read once however many symbol tables share it.
#ifndef ELFHASH_TOOLS_ELF_STRING_TABLE_HPP
#define ELFHASH_TOOLS_ELF_STRING_TABLE_HPP

#include "elf_file.hpp"
#include "extent.hpp"

#include <cstdint>
#include <vector>

namespace elfhash::cli {

struct string_table {
    // Throws elf_error unless its bytes lie inside the file; finds its last
    // zero itself.
    string_table(const elf_file &file, const extent &where);
    // terminated_below: as string_table_ends found it.
    string_table(const elf_file &file, const extent &where, std::uint64_t terminated_below);

    extent where;
    const unsigned char *bytes;
    // One past the last zero: a name starting below it ends inside the
    // table.
    std::uint64_t terminated_below = 0;
};

// For each of the tables (each inside the file), one past its last zero,
// or 0 if it has none.  Tables that share bytes, whatever their offsets
// and sizes, share the search: it takes their ends from the last down, and
// reads no byte of the file twice.
std::vector<std::uint64_t> string_table_ends(const elf_file &file,
                                             const std::vector<extent> &tables);

} // namespace elfhash::cli

#endif
