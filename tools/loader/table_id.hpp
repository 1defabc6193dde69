// SPDX-License-Identifier: MIT
// Which table a report is about, as fields: the section that describes it,
// the dynamic entry that names it, or both; its format; and whether loaders
// use it, so that its verdict is the file's.
#ifndef ELFHASH_TOOLS_LOADER_TABLE_ID_HPP
#define ELFHASH_TOOLS_LOADER_TABLE_ID_HPP

#include "hash_format.hpp"
#include "region.hpp"
#include "symbol_count.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace elfhash::cli {

// A section, with its name from the section name table (a view of at most
// 256 of the file's bytes; empty when it has none that can be read).
struct section_ref {
    std::size_t index = 0;
    std::string_view name;
};

struct table_id {
    hash_format format = hash_format::sysv;
    // The section of the table's format that describes it, if any.
    std::optional<section_ref> section;
    // The dynamic entry that names it (DT_HASH at 0x1c8), if any: a table
    // a loader uses has one, unless the file has no dynamic segment.
    std::optional<region> dynamic;
    // A hash section the dynamic segment does not name is checked only for
    // what it tells other tools; in a file with no dynamic segment (a
    // relocatable object) the section headers are all there is.
    bool loaders_use = true;
    // Whether the GNU C library's loader searches this one of the file's
    // tables: it searches one, the GNU table (on MIPS the xhash one) where
    // there is one.
    bool glibc_searches = false;
    // How its symbol table was counted, when no section gave the count.
    std::optional<symbol_count> counted = std::nullopt;
    // Its place among the file's tables, from 0: what reports of the same
    // file that name the table again may name it by.
    std::size_t number = 0;
};

} // namespace elfhash::cli

#endif
