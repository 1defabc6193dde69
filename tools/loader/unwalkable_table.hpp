// SPDX-License-Identifier: MIT
// A table that no loader can walk: its counts do not fit its bytes, or a
// walk of it would read past them, its symbol table or the file, or go
// round a loop.  It is a finding about that table: the file's other tables
// have verdicts of their own, and the loader that searches one of them
// never reads this one.
#ifndef ELFHASH_TOOLS_LOADER_UNWALKABLE_TABLE_HPP
#define ELFHASH_TOOLS_LOADER_UNWALKABLE_TABLE_HPP

#include "elf_error.hpp"
#include "table_id.hpp"

#include <vector>

namespace elfhash::cli {

struct unwalkable_table {
    table_id id;
    // Why, as an elf_error's parts, without the table's own place where the
    // message starts with it: the report names the table already.
    std::vector<elf_error::part> why;
};

// The finding of a table at own whose walk or header failed with e.
unwalkable_table unwalkable_of(const table_id &id, const region &own, const elf_error &e);

} // namespace elfhash::cli

#endif
