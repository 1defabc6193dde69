// SPDX-License-Identifier: MIT
// Where a file's hash tables are, as the loader finds them and as the
// section headers describe them: for each table, its bytes and those of its
// symbol table, string table and symbol versions.  Where the file has a
// dynamic segment, the tables it names are the loader's, read from their
// addresses; hash sections it does not name are tables no loader uses.  A
// file without one (a relocatable object) has only the section headers to
// go by.
#ifndef ELFHASH_TOOLS_LOADER_TABLE_SOURCES_HPP
#define ELFHASH_TOOLS_LOADER_TABLE_SOURCES_HPP

#include "disagreement.hpp"
#include "dynamic_segment.hpp"
#include "elf_file.hpp"
#include "relocations.hpp"
#include "symbol_versions.hpp"
#include "table_formats.hpp"
#include "table_id.hpp"

#include <optional>
#include <vector>

namespace elfhash::cli {

struct table_source {
    const table_format *format;
    region name; // as messages name the table: "section 4", "DT_HASH at 0x1c8"
    extent table, symbols, strings;
    table_id id;
    version_tables versions;
    // The bytes from the table's start that are the table's: its own, or
    // more where its section, at its place, says it has more (a table whose
    // last run a broken word cut short).
    std::uint64_t room = 0;
    // Why no loader can walk the table, when its header already says so:
    // it is not opened then, and its bytes are none.
    std::optional<elf_error> fault;
};

// The loader's symbol table, with its string table and versions.
struct symbol_source {
    extent symbols, strings;
    version_tables versions;
    std::optional<symbol_count> counted; // when no section gave the count
};

// The tables the dynamic segment names, added to sources; where the section
// headers describe one of them, or its symbol or string table, otherwise,
// each field that differs is added to disagreements.  When it names no hash
// table but a symbol table, returns that: the symbols the loader cannot
// search for.  Throws elf_error for a dynamic segment that names a table
// but not what it needs, or versions without their symbols' (DT_VERSYM),
// on which the GNU C library's loader crashes.
std::optional<symbol_source> add_loader_sources(const elf_file &file,
                                                const dynamic_segment &dynamic,
                                                const relocation_reader &relocated,
                                                std::vector<table_source> &sources,
                                                std::vector<disagreement> &disagreements);

// The hash sections, but those of the loader's tables already in sources:
// the only tables of a file with no dynamic segment, else tables no loader
// uses.  Throws elf_error for a section that links to no symbol table.
void add_section_sources(const elf_file &file, bool dynamic, std::vector<table_source> &sources);

} // namespace elfhash::cli

#endif
