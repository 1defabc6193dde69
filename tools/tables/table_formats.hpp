// SPDX-License-Identifier: MIT
// The formats of symbol hash tables the command reads, each with its
// section type, its dynamic tag and its unit's entry points: a new format
// is a unit of its own and a row here.
#ifndef ELFHASH_TOOLS_TABLES_TABLE_FORMATS_HPP
#define ELFHASH_TOOLS_TABLES_TABLE_FORMATS_HPP

#include "dynamic_segment.hpp"
#include "hash_table.hpp"

#include <cstdint>
#include <memory>

namespace elfhash::cli {

struct table_format {
    hash_format format;
    // A processor's own section type means something only in files of its
    // machine (e_machine; 0 for every machine), as its dynamic tag does.
    std::uint32_t section_type, machine;
    dt tag;
    // Opens a table of this format; throws elf_error for one no loader
    // can use.
    std::unique_ptr<hash_table> (*open)(const elf_file &file, const extent &table,
                                        const symbol_table &symbols, work_budget &budget);
    // How far the table's walks reach in the bytes `rest` from its start,
    // with what the dynamic segment that names it says.
    table_reach (*reach)(const elf_file &file, const extent &rest, const dynamic_segment &dynamic);
};

// Every format, in the order a file's tables of one place are listed.
const table_format *table_formats_begin();
const table_format *table_formats_end();
struct table_format_list {
    const table_format *begin() const { return table_formats_begin(); }
    const table_format *end() const { return table_formats_end(); }
};
inline constexpr table_format_list table_formats{};

// The format of a section of this type in a file of this machine, or
// nullptr.
const table_format *format_of_section(std::uint32_t section_type, std::uint32_t machine);

} // namespace elfhash::cli

#endif
