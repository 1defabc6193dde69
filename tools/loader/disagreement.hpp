// SPDX-License-Identifier: MIT
// Where the section headers tell another story than the dynamic segment
// about a table a loader uses, or its symbol or string table: one field of
// one section, its value, and the value the loader goes by.  Tools that
// read section headers (nm, readelf -S, debuggers) then show other data
// than what the loader uses.
#ifndef ELFHASH_TOOLS_LOADER_DISAGREEMENT_HPP
#define ELFHASH_TOOLS_LOADER_DISAGREEMENT_HPP

#include "region.hpp"
#include "table_id.hpp"

#include <cstddef>
#include <cstdint>

namespace elfhash::cli {

struct disagreement {
    enum class field : unsigned char {
        type,    // the section's type is not that of the loader's table
        offset,  // its offset, address or size is not that of the
        address, // loader's table
        size,
        link,    // it links to no section (section_value is the link)
        count_   // not a field
    };
    // What the section is to the loader's table.
    enum class role : unsigned char { table, symbol_table, string_table, count_ /* not a role */ };

    field what;
    role of;
    section_ref section;
    // For the symbol and string tables: the section that links to this one.
    std::size_t linked_from = 0;
    std::uint64_t section_value; // its type, offset, address, size or link
    std::uint64_t loader_value;  // the type wanted; the offset, address or size the loader uses
    region loader;               // what the dynamic segment names: DT_HASH at 0x1c8
};

} // namespace elfhash::cli

#endif
