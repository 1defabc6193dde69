// SPDX-License-Identifier: MIT
#include "table_formats.hpp"

#include "gnu_table.hpp"
#include "mips_xhash_table.hpp"
#include "sysv_table.hpp"

#include <iterator>

namespace elfhash::cli {

namespace {

// Each row is filled by position, in the member order of table_format, and the order of the rows
// is the one that loops over table_formats see.
const table_format formats[] = {
    {hash_format::sysv, sht_hash, 0, dt::hash, open_sysv_table, sysv_table_reach},
    {hash_format::gnu, sht_gnu_hash, 0, dt::gnu_hash, open_gnu_table, gnu_table_reach},
    {hash_format::mips_xhash, sht_mips_xhash, em_mips, dt::mips_xhash, open_mips_xhash_table,
     mips_xhash_table_reach},
};

} // namespace

const table_format *table_formats_begin()
{
    return std::begin(formats);
}

const table_format *table_formats_end()
{
    return std::end(formats);
}

const table_format *format_of_section(std::uint32_t section_type, std::uint32_t machine)
{
    // The first matching row wins. Machine 0 matches on the section type alone, while an
    // sht_mips_xhash section in a file of another machine than em_mips ends at nullptr.
    for (const table_format &f : formats)
        if (f.section_type == section_type && (f.machine == 0 || f.machine == machine))
            return &f;
    return nullptr;
}

} // namespace elfhash::cli
