// SPDX-License-Identifier: MIT
// The SysV hash table (SHT_HASH, DT_HASH): nbucket, nchain, then nbucket
// bucket words and nchain chain words, each 4 bytes, or 8 on the machines
// whose ABI says so (elfhash::sysv_word_size): loaders read the words the
// machine has, whatever a section header's sh_entsize says.  A lookup of a
// name starts at symbol bucket[elf_hash(name) % nbucket] and follows
// chain[] until index 0.  nchain is meant to be the symbol count; symbols
// at or past it have no chain word, and no walk reaches them.
#ifndef ELFHASH_TOOLS_TABLES_SYSV_TABLE_HPP
#define ELFHASH_TOOLS_TABLES_SYSV_TABLE_HPP

#include "dynamic_segment.hpp"
#include "hash_table.hpp"

#include <memory>

namespace elfhash::cli {

// Throws elf_error for a header that does not fit, or an nchain past the
// symbol table's count.
std::unique_ptr<hash_table> open_sysv_table(const elf_file &file, const extent &table,
                                            const symbol_table &symbols, work_budget &budget);
// Of the bytes `rest` from the table's start; throws elf_error if they
// cannot hold nbucket and nchain.
table_reach sysv_table_reach(const elf_file &file, const extent &rest,
                             const dynamic_segment &dynamic);

} // namespace elfhash::cli

#endif
