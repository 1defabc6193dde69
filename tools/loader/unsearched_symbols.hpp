// SPDX-License-Identifier: MIT
// The symbols a lookup could return from a file whose dynamic segment names
// a symbol table but no hash table: the loader searches only through a
// table (DT_HASH, DT_GNU_HASH), so it finds none of them.
#ifndef ELFHASH_TOOLS_LOADER_UNSEARCHED_SYMBOLS_HPP
#define ELFHASH_TOOLS_LOADER_UNSEARCHED_SYMBOLS_HPP

#include "region.hpp"
#include "symbol_count.hpp"
#include "symbol_table.hpp"
#include "symbol_versions.hpp"
#include "work_budget.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace elfhash::cli {

struct unsearched_symbol {
    std::size_t index;
    std::string_view name; // its bytes, whole
    symbol_version version;
    bool defined; // st_shndx is not SHN_UNDEF
};

struct unsearched_symbols {
    region symbol_table; // DT_SYMTAB at ..., or its section
    std::optional<symbol_count> counted; // when no section gave the count
    std::size_t entries = 0;
    std::vector<unsearched_symbol> symbols; // those a lookup could return
};

// Throws elf_error for a name outside the string table, or names that share
// their bytes past the budget.
unsearched_symbols find_unsearched(const symbol_table &symbols,
                                   const std::optional<symbol_count> &counted,
                                   work_budget &budget);

} // namespace elfhash::cli

#endif
