// SPDX-License-Identifier: MIT
// The formats of symbol hash tables the command reads, each with its
// section type, its dynamic tag, the loader's preference and its unit's
// entry points: a new format is a unit of its own, a row here and a row of
// the printers' words (report/enum_words.cpp).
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
    // "SHT_GNU_HASH", as dt_infos names the tags.
    const char *section_type_name;
    dt tag;
    hash_function function;
    // Of the tables a dynamic segment names, the GNU C library's loader
    // searches the one of the highest rank: the GNU table (on MIPS the
    // xhash one, beside which linkers write no GNU table) before the SysV
    // one.
    unsigned char glibc_rank;
    // Whether a bucket's entries are positions, which a translation maps
    // to symbols, rather than symbols.
    bool positions;
    // Opens a table of this format; throws elf_error for one no loader
    // can use.
    std::unique_ptr<hash_table> (*open)(const elf_file &file, const extent &table,
                                        const symbol_table &symbols, work_budget &budget);
    // How far the table's walks reach in the bytes `rest` from its start,
    // with what the dynamic segment that names it says.
    table_reach (*reach)(const elf_file &file, const extent &rest, const dynamic_segment &dynamic);
};

// The row of a format.
const table_format &format_row(hash_format f);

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
