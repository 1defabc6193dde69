// SPDX-License-Identifier: MIT
// How many entries the loader's symbol table (DT_SYMTAB) has.  The dynamic
// segment does not say, and the checks must see every symbol a lookup could
// return, not only those a table's own count reaches, so the count is taken
// from evidence, as a careful reader takes it:
//   - on MIPS, DT_MIPS_SYMTABNO, the count the loader goes by (it places
//     the translation of an xhash table);
//   - the SHT_DYNSYM section at DT_SYMTAB's address, where the section
//     headers have one (a table that counts more then has walks that leave
//     the symbol table); else the most that these give:
//   - each hash table's own count (a SysV table's nchain, the end of the
//     last run of a GNU one);
//   - the highest symbol index the relocations (DT_RELA, DT_REL,
//     DT_JMPREL) reference;
//   - the highest symbol that DT_VERSYM gives a version, when the dynamic
//     segment names a region after it that bounds it;
//   - the bytes up to the next region the dynamic segment names, which
//     linkers put right after the symbol table (the string table often);
// never past the end of the PT_LOAD segment that holds it.
#ifndef ELFHASH_TOOLS_LOADER_SYMBOL_COUNT_HPP
#define ELFHASH_TOOLS_LOADER_SYMBOL_COUNT_HPP

#include "dynamic_segment.hpp"
#include "elf_file.hpp"
#include "region.hpp"
#include "relocations.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace elfhash::cli {

struct symbol_count {
    enum class basis : unsigned char {
        dynamic_count, // the dynamic segment's own count: DT_MIPS_SYMTABNO
        section,     // the SHT_DYNSYM section at DT_SYMTAB
        hash_table,  // a hash table's own count
        relocations, // the highest symbol index they reference
        versions,    // the highest symbol DT_VERSYM gives a version
        next_region, // the bytes up to the next region named
        count_       // not a basis
    };
    basis how;
    std::uint64_t entries;
    // The entry (DT_MIPS_SYMTABNO, whose value is no address), the section,
    // the table, the relocations, DT_VERSYM, or the next region.
    region by;
};

// The count of the symbol table at DT_SYMTAB, of entries of entsize bytes:
// the section dynsym's where there is one, else from the evidence the
// tables give (counts of basis hash_table) and the dynamic segment's, the
// first that gives the most, the relocations' as `relocated` reads them.
// Nothing when nothing gives one.  Throws elf_error for relocations the
// loader cannot read, where the count rests on them.  Time linear in the
// size of the versym table.
std::optional<symbol_count> count_dynamic_symbols(const elf_file &file,
                                                  const dynamic_segment &dynamic,
                                                  std::uint64_t entsize,
                                                  const std::optional<section> &dynsym,
                                                  const relocation_reader &relocated,
                                                  std::vector<symbol_count> evidence);

} // namespace elfhash::cli

#endif
