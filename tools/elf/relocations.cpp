// SPDX-License-Identifier: MIT
#include "relocations.hpp"

namespace elfhash::cli {

namespace {

constexpr std::uint64_t dt_rela = 7, dt_rel = 17;

// The symbol index in r_info: its high half in 64-bit files but MIPS's, its
// bits from 8 up in 32-bit ones.
std::uint64_t symbol_of(const elf_file &file, std::uint64_t info)
{
    if (!file.is64())
        return info >> 8;
    if (file.machine() == em_mips && !file.big_endian())
        return info & 0xffffffffu;
    return info >> 32;
}

} // namespace

std::optional<relocated_symbol> highest_relocated_symbol(const elf_file &file,
                                                         const dynamic_segment &dynamic)
{
    const std::size_t w = file.fields().addr_size;
    struct table {
        dt at, size, entsize;
        bool rela;
    };
    // Elfxx_Rela is r_offset, r_info, r_addend; Elfxx_Rel the first two.
    // DT_JMPREL's kind is DT_PLTREL's, and its entries are that kind's.
    const bool plt_rela = dynamic.has(dt::pltrel) && dynamic.value(dt::pltrel) == dt_rela;
    const bool plt_known = dynamic.has(dt::pltrel) &&
                           (dynamic.value(dt::pltrel) == dt_rela || dynamic.value(dt::pltrel) == dt_rel);
    const table tables[] = {
        {dt::rela, dt::relasz, dt::relaent, true},
        {dt::rel, dt::relsz, dt::relent, false},
        {dt::jmprel, dt::pltrelsz, plt_rela ? dt::relaent : dt::relent, plt_rela},
    };
    std::optional<relocated_symbol> highest;
    for (const table &t : tables) {
        if (!dynamic.has(t.at) || !dynamic.has(t.size) || (t.at == dt::jmprel && !plt_known))
            continue;
        const std::uint64_t least = (t.rela ? 3 : 2) * w;
        const std::uint64_t entsize = dynamic.has(t.entsize) ? dynamic.value(t.entsize) : least;
        if (entsize < least)
            throw elf_error(std::string(dt_name(t.entsize)) + " " + str(entsize) +
                            " is below the size of a relocation, " + str(least));
        extent e = dynamic.map(t.at, dynamic.value(t.size));
        const unsigned char *p = file.contents(e);
        for (std::uint64_t k = 0; k < e.size / entsize; ++k) {
            std::uint64_t index = symbol_of(file, file.read(p + k * entsize + w, w));
            if (index != 0 && (!highest || index > highest->index))
                highest = relocated_symbol{index, dynamic.where(t.at)};
        }
    }
    return highest;
}

} // namespace elfhash::cli
