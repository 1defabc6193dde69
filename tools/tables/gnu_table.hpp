// SPDX-License-Identifier: MIT
// The GNU hash table (SHT_GNU_HASH, DT_GNU_HASH), in the file's byte order:
//   nbuckets, symoffset, bloom_size, bloom_shift   four 32-bit words
//   bloom[bloom_size]    words of the class's address size (C bits)
//   buckets[nbuckets]    32-bit: the first symbol of each bucket, or 0
//   chain[]              32-bit, one per symbol from symoffset on
// Linkers may leave out the chain words of trailing symbols that no bucket
// reaches (undefined ones); only the words a walk reads must be there.
// A lookup of a name with hash h (32-bit, h = h * 33 + c from 5381):
//  1. bloom[(h / C) % bloom_size] must have bits h % C and
//     (h >> bloom_shift) % C set;
//  2. the walk starts at symbol buckets[h % nbuckets] (0: none);
//  3. a symbol whose chain word equals h but for bit 0 is compared by name;
//     bit 0 set marks the bucket's last symbol, else go on to the next one.
// So each bucket's symbols are contiguous, and those below symoffset (where
// linkers put the undefined ones) are never found.  MIPS xhash tables share
// this layout (gnu_layout.hpp, mips_xhash_table.hpp).
#ifndef ELFHASH_TOOLS_TABLES_GNU_TABLE_HPP
#define ELFHASH_TOOLS_TABLES_GNU_TABLE_HPP

#include "dynamic_segment.hpp"
#include "hash_table.hpp"

#include <memory>

namespace elfhash::cli {

// Throws elf_error for a header no loader accepts, or one that does not fit.
std::unique_ptr<hash_table> open_gnu_table(const elf_file &file, const extent &table,
                                           const symbol_table &symbols, work_budget &budget);
// Of the bytes `rest` from the table's start, to the end of its last run;
// throws elf_error for a header no loader accepts, or a last run with no end
// in them.
table_reach gnu_table_reach(const elf_file &file, const extent &rest,
                            const dynamic_segment &dynamic);

} // namespace elfhash::cli

#endif
