// SPDX-License-Identifier: MIT
#include "string_table.hpp"

#include <algorithm>
#include <numeric>

namespace elfhash::cli {

string_table::string_table(const elf_file &file, const extent &where_)
    : string_table(file, where_, string_table_ends(file, {where_}).front())
{
}

string_table::string_table(const elf_file &file, const extent &where_,
                           std::uint64_t terminated_below_)
    : where(where_), bytes(file.contents(where_)), terminated_below(terminated_below_)
{
}

std::vector<std::uint64_t> string_table_ends(const elf_file &file,
                                             const std::vector<extent> &tables)
{
    std::vector<std::size_t> order(tables.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return tables[a].offset + tables[a].size > tables[b].offset + tables[b].size;
    });
    const unsigned char *bytes = file.contents(extent{0, file.size(), 0, 0, {}});
    std::vector<std::uint64_t> ends(tables.size(), 0);
    // The bytes from `low` up to the end of the last table taken have been
    // read, and the only zero among those below that end is at `low`, if
    // zero_at_low.  Each search goes on below low.
    std::uint64_t low = UINT64_MAX;
    bool zero_at_low = false;
    for (std::size_t k : order) {
        file.contents(tables[k]); // throws unless it is inside the file
        const std::uint64_t start = tables[k].offset, end = start + tables[k].size;
        std::uint64_t at = std::min(end, low);
        if (end > low && zero_at_low) {
            ends[k] = low >= start ? low + 1 - start : 0;
            continue;
        }
        if (at <= start)
            continue; // no byte of it left to read: no zero
        while (at > start && bytes[at - 1] != 0)
            --at;
        zero_at_low = at > start;
        low = zero_at_low ? at - 1 : start;
        ends[k] = zero_at_low ? at - start : 0;
    }
    return ends;
}

} // namespace elfhash::cli
