// SPDX-License-Identifier: MIT
// The formats of symbol hash tables, each a section type and a dynamic tag
// of ELF: what a region holding a table says it holds, and what the tables
// of tables/ are.  Their names are the printers'.
#ifndef ELFHASH_TOOLS_ELF_HASH_FORMAT_HPP
#define ELFHASH_TOOLS_ELF_HASH_FORMAT_HPP

namespace elfhash::cli {

enum class hash_format : unsigned char { sysv, gnu, mips_xhash };

} // namespace elfhash::cli

#endif
