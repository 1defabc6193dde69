// SPDX-License-Identifier: MIT
// The entries of the dynamic array that the command reads, of the many a
// dynamic segment may have.
#ifndef ELFHASH_TOOLS_ELF_DYNAMIC_TAGS_HPP
#define ELFHASH_TOOLS_ELF_DYNAMIC_TAGS_HPP

#include "layout.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace elfhash::cli {

enum class dt : unsigned char {
    hash, strtab, symtab, strsz, syment, gnu_hash, soname,
    versym, verdef, verdefnum, verneed, verneednum,
    rela, relasz, relaent, rel, relsz, relent, jmprel, pltrelsz, pltrel,
    mips_symtabno, mips_xhash,
    count_ // not a tag
};

// d_tag of each, its name, whether its value is an address (the start of a
// region of the file, which ends where the next one starts), in the order
// of dt.  Tags from DT_LOPROC (0x70000000) on mean what each processor says:
// such a tag is read only in files of its machine.
struct dt_info {
    dt tag;
    std::uint64_t number;
    const char *name;
    bool address;
    std::uint32_t machine = 0; // e_machine, or 0 for every machine
    // Whether the check reads it: an entry only reports show may be given
    // twice (the loader keeps the last).
    bool checked = true;
};
inline constexpr dt_info dt_infos[] = {
    {dt::hash, 4, "DT_HASH", true},
    {dt::strtab, 5, "DT_STRTAB", true},
    {dt::symtab, 6, "DT_SYMTAB", true},
    {dt::strsz, 10, "DT_STRSZ", false},
    {dt::syment, 11, "DT_SYMENT", false},
    {dt::gnu_hash, 0x6ffffef5, "DT_GNU_HASH", true},
    {dt::soname, 14, "DT_SONAME", false, 0, false},
    {dt::versym, 0x6ffffff0, "DT_VERSYM", true},
    {dt::verdef, 0x6ffffffc, "DT_VERDEF", true},
    {dt::verdefnum, 0x6ffffffd, "DT_VERDEFNUM", false},
    {dt::verneed, 0x6ffffffe, "DT_VERNEED", true},
    {dt::verneednum, 0x6fffffff, "DT_VERNEEDNUM", false},
    {dt::rela, 7, "DT_RELA", true},
    {dt::relasz, 8, "DT_RELASZ", false},
    {dt::relaent, 9, "DT_RELAENT", false},
    {dt::rel, 17, "DT_REL", true},
    {dt::relsz, 18, "DT_RELSZ", false},
    {dt::relent, 19, "DT_RELENT", false},
    {dt::jmprel, 23, "DT_JMPREL", true},
    {dt::pltrelsz, 2, "DT_PLTRELSZ", false},
    {dt::pltrel, 20, "DT_PLTREL", false},
    // The entries of .dynsym, which places the translation of DT_MIPS_XHASH.
    {dt::mips_symtabno, 0x70000011, "DT_MIPS_SYMTABNO", false, em_mips},
    {dt::mips_xhash, 0x70000036, "DT_MIPS_XHASH", true, em_mips},
};

constexpr bool dt_infos_in_order()
{
    if (std::size(dt_infos) != static_cast<std::size_t>(dt::count_))
        return false;
    for (std::size_t i = 0; i < std::size(dt_infos); ++i)
        if (static_cast<std::size_t>(dt_infos[i].tag) != i)
            return false;
    return true;
}
static_assert(dt_infos_in_order(), "dt_infos[i] describes the dt of value i");

// "DT_GNU_HASH"
constexpr const char *dt_name(dt tag)
{
    return dt_infos[static_cast<std::size_t>(tag)].name;
}

} // namespace elfhash::cli

#endif
