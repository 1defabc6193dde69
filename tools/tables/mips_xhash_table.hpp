// SPDX-License-Identifier: MIT
// The MIPS xhash table (SHT_MIPS_XHASH, DT_MIPS_XHASH), which MIPS linkers
// write for --hash-style=gnu in place of a GNU table: MIPS orders .dynsym by
// the global offset table, so the table cannot order it by bucket, and
// translates its own order instead.  In the file's byte order:
//   nbuckets, symoffset, bloom_size, bloom_shift   as in a GNU table
//   bloom[bloom_size]    words of the class's address size
//   buckets[nbuckets]    32-bit: the first position of each bucket, or 0
//   chain[nsyms - symoffset]        32-bit, one per position
//   translation[nsyms - symoffset]  32-bit: the .dynsym index of each
// where nsyms is the .dynsym count (DT_MIPS_SYMTABNO, without section
// headers), which places the translation.  A lookup runs as in a GNU table
// over positions symoffset <= i < nsyms, and at a position whose chain word
// matches the hash compares the name of symbol translation[i - symoffset].
// symoffset counts the symbols the table leaves out; it is no boundary in
// .dynsym, where hashed and unhashed symbols mix.
#ifndef ELFHASH_TOOLS_TABLES_MIPS_XHASH_TABLE_HPP
#define ELFHASH_TOOLS_TABLES_MIPS_XHASH_TABLE_HPP

#include "dynamic_segment.hpp"
#include "hash_table.hpp"

#include <memory>

namespace elfhash::cli {

// Throws elf_error for a header no loader accepts, one whose chains and
// translation do not fit, or a translation entry outside the symbol table
// or naming a symbol another one names.
std::unique_ptr<hash_table> open_mips_xhash_table(const elf_file &file, const extent &table,
                                                  const symbol_table &symbols,
                                                  work_budget &budget);
// Of the bytes `rest` from the table's start, with the count of
// DT_MIPS_SYMTABNO; throws elf_error for a dynamic segment without one, or
// a header no loader accepts.
table_reach mips_xhash_table_reach(const elf_file &file, const extent &rest,
                                   const dynamic_segment &dynamic);

} // namespace elfhash::cli

#endif
