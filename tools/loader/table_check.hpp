// SPDX-License-Identifier: MIT
// A table's check under the loader's rule (lookup_rule.hpp): every symbol
// a lookup can return must be met by the walk of its name, and the walk
// must not end first at another symbol of the name: one that ends the
// search with nothing (a LOCAL or HIDDEN symbol), or is returned instead.
#ifndef ELFHASH_TOOLS_LOADER_TABLE_CHECK_HPP
#define ELFHASH_TOOLS_LOADER_TABLE_CHECK_HPP

#include "hash_table.hpp"
#include "table_id.hpp"
#include "unwalkable_table.hpp"

#include <variant>

namespace elfhash::cli {

// Throws elf_error for a table no loader can use, or names that share
// their bytes past the file's work budget.
table_report check_table(const hash_table &table);

// The check of a table, or why no loader can walk it: a walk that fails
// is the table's finding, not the file's.  Throws budget_error still.
std::variant<table_report, unwalkable_table> check_walkable(const hash_table &table,
                                                            const table_id &id);

} // namespace elfhash::cli

#endif
