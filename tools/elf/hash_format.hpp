// SPDX-License-Identifier: MIT
// The formats of symbol hash tables, each a section type and a dynamic tag
// of ELF: what a region holding a table says it holds, and what the tables
// of tables/ are.  Each format is one row of tables/table_formats.cpp (its
// section type, tag, the loader's preference and its unit) and one of the
// printers' words (report/enum_words.cpp), both in the order of the values.
#ifndef ELFHASH_TOOLS_ELF_HASH_FORMAT_HPP
#define ELFHASH_TOOLS_ELF_HASH_FORMAT_HPP

namespace elfhash::cli {

enum class hash_format : unsigned char {
    sysv,
    gnu,
    mips_xhash,
    count_ // not a format
};

} // namespace elfhash::cli

#endif
