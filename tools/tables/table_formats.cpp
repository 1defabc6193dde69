// SPDX-License-Identifier: MIT
#include "table_formats.hpp"

#include "gnu_table.hpp"
#include "sysv_table.hpp"

#include <iterator>

namespace elfhash::cli {

namespace {

const table_format formats[] = {
    {hash_format::sysv, sht_hash, dt::hash, open_sysv_table, sysv_table_reach},
    {hash_format::gnu, sht_gnu_hash, dt::gnu_hash, open_gnu_table, gnu_table_reach},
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

const table_format *format_of_section(std::uint32_t section_type)
{
    for (const table_format &f : formats)
        if (f.section_type == section_type)
            return &f;
    return nullptr;
}

} // namespace elfhash::cli
