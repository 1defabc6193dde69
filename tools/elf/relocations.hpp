// SPDX-License-Identifier: MIT
// The dynamic relocations a loader applies (DT_RELA, DT_REL and DT_JMPREL,
// with their sizes and entry sizes), read for the symbols they reference:
// each names a symbol of the dynamic symbol table by its index, so the
// highest one is a symbol the table holds, whatever else counts it, and the
// loader reads the name of each one it references to look it up.
#ifndef ELFHASH_TOOLS_ELF_RELOCATIONS_HPP
#define ELFHASH_TOOLS_ELF_RELOCATIONS_HPP

#include "dynamic_segment.hpp"
#include "elf_file.hpp"
#include "region.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace elfhash::cli {

struct relocated_symbol {
    std::uint64_t index; // the highest symbol index referenced
    region table;        // the relocations that reference it
};

// What one walk of the relocations finds: the symbols they reference, and
// the fault that ended the walk, if one did.
struct relocation_symbols {
    // The highest symbol index referenced, nothing when none is.
    std::optional<relocated_symbol> highest;
    // Every index referenced but 0, once for each relocation that does:
    // no more of them than the relocations the file's bytes hold.
    std::vector<std::uint64_t> referenced;
    // Relocations outside the file bytes of their PT_LOAD segment, or
    // entries smaller than a relocation; what was read before is kept.
    std::optional<elf_error> fault;
};

// The symbols the relocations reference.  A table without its size is
// passed over: it gives no evidence.  Time linear in the relocations' size.
relocation_symbols read_relocation_symbols(const elf_file &file, const dynamic_segment &dynamic);

// The same, read the first time they are asked for, from any thread: a
// file's relocations are often many times its symbol table, and most files
// need neither the count they give (their section headers count the
// symbols) nor the names they reference (those of symbols whose names
// cannot be read).
class relocation_reader {
public:
    // The file must outlive it.
    relocation_reader(const elf_file &file, const dynamic_segment &dynamic)
        : file_(file), dynamic_(dynamic)
    {
    }
    const relocation_symbols &symbols() const;
    // Whether a relocation references symbol index i.
    bool references(std::uint64_t i) const;

private:
    void read() const;

    const elf_file &file_;
    const dynamic_segment dynamic_;
    mutable std::once_flag once_;
    mutable relocation_symbols found_;
    mutable std::vector<std::uint64_t> sorted_; // referenced, sorted, each once
};

} // namespace elfhash::cli

#endif
