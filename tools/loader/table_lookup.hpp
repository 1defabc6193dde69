// SPDX-License-Identifier: MIT
// A loader's lookup of one name in one table: the walk of the name's chain,
// each symbol of the name it meets matched by its version as the loader
// matches it, and, for a miss, what the symbol table has of the name.
#ifndef ELFHASH_TOOLS_LOADER_TABLE_LOOKUP_HPP
#define ELFHASH_TOOLS_LOADER_TABLE_LOOKUP_HPP

#include "hash_table.hpp"
#include "version_match.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace elfhash::cli {

// A symbol as a report shows it: its fields, name and version.
struct shown_symbol {
    std::size_t index; // in its symbol table
    symbol fields;
    std::string_view name; // its bytes, whole
    symbol_version version;
};

// A symbol of the name that a lookup met and did not take, and why.
struct passed_symbol {
    shown_symbol symbol;
    version_verdict why;
};

// A lookup keeps at most this many symbols of each list below, and counts
// the others: a line of its report has room for fewer.
constexpr std::size_t kept_symbols = 256;

struct table_lookup {
    name_walk walk;
    hash_function function = hash_function::elf;
    std::optional<shown_symbol> found;
    std::vector<passed_symbol> passed; // by the walk, in its order
    std::size_t passed_more = 0;       // not kept
    // When the walk misses a name that the table's symbol table defines:
    // the symbol, and where that table is.
    std::optional<shown_symbol> defined;
    region symbol_table;
    // Else the other symbols of the name the symbol table has: imported, or
    // defined at other versions only.
    std::vector<passed_symbol> elsewhere;
    std::size_t elsewhere_more = 0; // not kept
};

table_lookup look_up(const hash_table &table, const version_query &query);

} // namespace elfhash::cli

#endif
