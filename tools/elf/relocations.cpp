// SPDX-License-Identifier: MIT
#include "relocations.hpp"

#include <algorithm>

namespace elfhash::cli {

namespace {

constexpr std::uint64_t dt_rela = 7, dt_rel = 17;
// The bytes of relocations walked before their pages are given back.
constexpr std::uint64_t released_stretch = std::uint64_t{1} << 20;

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

relocation_symbols read_relocation_symbols(const elf_file &file, const dynamic_segment &dynamic)
{
    relocation_symbols found;
    try {
        const std::size_t w = file.fields().addr_size;
        struct table {
            dt at, size, entsize;
            bool rela;
        };
        // Elfxx_Rela is r_offset, r_info, r_addend; Elfxx_Rel the first two.
        // DT_JMPREL's kind is DT_PLTREL's, and its entries are that kind's.
        const bool plt_rela = dynamic.has(dt::pltrel) && dynamic.value(dt::pltrel) == dt_rela;
        const bool plt_known = dynamic.has(dt::pltrel) && (dynamic.value(dt::pltrel) == dt_rela ||
                                                           dynamic.value(dt::pltrel) == dt_rel);
        const table tables[] = {
            {dt::rela, dt::relasz, dt::relaent, true},
            {dt::rel, dt::relsz, dt::relent, false},
            {dt::jmprel, dt::pltrelsz, plt_rela ? dt::relaent : dt::relent, plt_rela},
        };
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
            // The relocations are read once, and may be most of what a
            // check reads: each stretch's pages go once it is walked.
            const std::uint64_t count = e.size / entsize;
            const std::uint64_t stretch = std::max<std::uint64_t>(released_stretch / entsize, 1);
            std::uint64_t kept = 0; // the first relocation whose pages are kept
            for (std::uint64_t k = 0; k < count; ++k) {
                if (k - kept == stretch) {
                    file.release_pages(p + kept * entsize, stretch * entsize);
                    kept = k;
                }
                std::uint64_t index = symbol_of(file, file.read(p + k * entsize + w, w));
                if (index == 0)
                    continue;
                found.referenced.push_back(index);
                if (!found.highest || index > found.highest->index)
                    found.highest = relocated_symbol{index, dynamic.where(t.at)};
            }
        }
    } catch (const elf_error &e) {
        found.fault = e;
    }
    return found;
}

void relocation_reader::read() const
{
    std::call_once(once_, [this] {
        relocation_symbols found = read_relocation_symbols(file_, dynamic_);
        std::vector<std::uint64_t> sorted = found.referenced;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        found_ = std::move(found);
        sorted_ = std::move(sorted);
    });
}

const relocation_symbols &relocation_reader::symbols() const
{
    read();
    return found_;
}

bool relocation_reader::references(std::uint64_t i) const
{
    read();
    return std::binary_search(sorted_.begin(), sorted_.end(), i);
}

} // namespace elfhash::cli
