// SPDX-License-Identifier: MIT
#include "symbol_count.hpp"

namespace elfhash::cli {

namespace {

// One more than the highest symbol DT_VERSYM gives a version (index 1 or
// more; 0 is a local symbol's, and padding's), in the bytes up to the next
// region: without one, the bytes after the table are anyone's.
std::optional<symbol_count> versioned_symbols(const elf_file &file, const dynamic_segment &dynamic)
{
    if (!dynamic.has(dt::versym) ||
        !dynamic.next_region(dynamic.value(dt::versym), dynamic.where(dt::versym)))
        return std::nullopt;
    extent e = dynamic.map_to_next(dynamic.value(dt::versym), dynamic.where(dt::versym));
    const unsigned char *p = file.contents(e);
    for (std::uint64_t k = e.size / 2; k-- > 0;)
        if (file.read(p + 2 * k, 2) != 0)
            return symbol_count{symbol_count::basis::versions, k + 1, dynamic.where(dt::versym)};
    return std::nullopt;
}

} // namespace

std::optional<symbol_count> count_dynamic_symbols(const elf_file &file,
                                                  const dynamic_segment &dynamic,
                                                  std::uint64_t entsize,
                                                  const std::optional<section> &dynsym,
                                                  const relocation_reader &relocations,
                                                  std::vector<symbol_count> evidence)
{
    using basis = symbol_count::basis;
    const std::uint64_t symtab = dynamic.value(dt::symtab);
    if (dynamic.has(dt::mips_symtabno))
        return symbol_count{basis::dynamic_count, dynamic.value(dt::mips_symtabno),
                            dynamic.where(dt::mips_symtabno)};
    // A table that counts more than the section is one whose walks leave
    // the symbol table: its check says so.
    if (dynsym)
        return symbol_count{basis::section, dynsym->size / entsize, region::section(dynsym->index)};
    const relocation_symbols &relocated = relocations.symbols();
    if (relocated.fault)
        throw *relocated.fault;
    if (relocated.highest)
        evidence.push_back(
            {basis::relocations, relocated.highest->index + 1, relocated.highest->table});
    if (std::optional<symbol_count> v = versioned_symbols(file, dynamic))
        evidence.push_back(*v);
    if (std::optional<region> next = dynamic.next_region(symtab, dynamic.where(dt::symtab)))
        evidence.push_back({basis::next_region, (next->address - symtab) / entsize, *next});
    std::optional<symbol_count> most;
    for (const symbol_count &c : evidence)
        if (!most || c.entries > most->entries)
            most = c;
    return most;
}

} // namespace elfhash::cli
