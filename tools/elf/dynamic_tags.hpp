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
    hash, strtab, symtab, strsz, syment, gnu_hash,
    versym, verdef, verdefnum, verneed, verneednum,
    mips_symtabno, mips_xhash,
    count_ // not a tag
};

// d_tag of each, and its name, in the order of dt.  Tags from DT_LOPROC
// (0x70000000) on mean what each processor says: such a tag is read only in
// files of its machine.
struct dt_info {
    dt tag;
    std::uint64_t number;
    const char *name;
    std::uint32_t machine = 0; // e_machine, or 0 for every machine
};
inline constexpr dt_info dt_infos[] = {
    {dt::hash, 4, "DT_HASH"},
    {dt::strtab, 5, "DT_STRTAB"},
    {dt::symtab, 6, "DT_SYMTAB"},
    {dt::strsz, 10, "DT_STRSZ"},
    {dt::syment, 11, "DT_SYMENT"},
    {dt::gnu_hash, 0x6ffffef5, "DT_GNU_HASH"},
    {dt::versym, 0x6ffffff0, "DT_VERSYM"},
    {dt::verdef, 0x6ffffffc, "DT_VERDEF"},
    {dt::verdefnum, 0x6ffffffd, "DT_VERDEFNUM"},
    {dt::verneed, 0x6ffffffe, "DT_VERNEED"},
    {dt::verneednum, 0x6fffffff, "DT_VERNEEDNUM"},
    // The entries of .dynsym, which places the translation of DT_MIPS_XHASH.
    {dt::mips_symtabno, 0x70000011, "DT_MIPS_SYMTABNO", em_mips},
    {dt::mips_xhash, 0x70000036, "DT_MIPS_XHASH", em_mips},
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
