// SPDX-License-Identifier: MIT
// The dynamic relocations a loader applies (DT_RELA, DT_REL and DT_JMPREL,
// with their sizes and entry sizes), read for the symbols they reference:
// each names a symbol of the dynamic symbol table by its index, so the
// highest one is a symbol the table holds, whatever else counts it.
#ifndef ELFHASH_TOOLS_ELF_RELOCATIONS_HPP
#define ELFHASH_TOOLS_ELF_RELOCATIONS_HPP

#include "dynamic_segment.hpp"
#include "elf_file.hpp"
#include "region.hpp"

#include <cstdint>
#include <optional>

namespace elfhash::cli {

struct relocated_symbol {
    std::uint64_t index; // the highest symbol index referenced
    region table;        // the relocations that reference it
};

// The highest symbol index the relocations reference, or nothing when none
// references a symbol.  A table without its size is passed over: it gives
// no evidence.  Throws elf_error for relocations outside the file bytes of
// their PT_LOAD segment, or entries smaller than a relocation.  Time linear
// in the relocations' size.
std::optional<relocated_symbol> highest_relocated_symbol(const elf_file &file,
                                                         const dynamic_segment &dynamic);

} // namespace elfhash::cli

#endif
