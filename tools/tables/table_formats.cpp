// SPDX-License-Identifier: MIT
#include "table_formats.hpp"

#include "enum_rows.hpp"
#include "gnu_table.hpp"
#include "mips_xhash_table.hpp"
#include "sysv_table.hpp"

#include <iterator>

namespace elfhash::cli {

namespace {

// In the order of hash_format's values.
constexpr table_format formats[] = {
    {hash_format::sysv, sht_hash, 0, "SHT_HASH", dt::hash, hash_function::elf, 0, false,
     open_sysv_table, sysv_table_reach},
    {hash_format::gnu, sht_gnu_hash, 0, "SHT_GNU_HASH", dt::gnu_hash, hash_function::gnu, 1, false,
     open_gnu_table, gnu_table_reach},
    {hash_format::mips_xhash, sht_mips_xhash, em_mips, "SHT_MIPS_XHASH", dt::mips_xhash,
     hash_function::gnu, 1, true, open_mips_xhash_table, mips_xhash_table_reach},
};

// A row added out of place stops the build here, before format_row could hand back another
// format's hash function and entry points.
static_assert(rows_in_order(formats, &table_format::format),
              "formats[i] is the row of the hash_format of value i");

} // namespace

const table_format &format_row(hash_format f)
{
    return row_of(formats, f);
}

// Goes through the virtual format(), so a table class names only its format and the row supplies
// the hash; hash_table's own constructor must not call it, as the derived override is not yet in
// effect there.
hash_function hash_table::function() const
{
    return format_row(format()).function;
}

const table_format *table_formats_begin()
{
    return std::begin(formats);
}

// One past the last row, not to be dereferenced; a new row moves it without a change here.
const table_format *table_formats_end()
{
    return std::end(formats);
}

const table_format *format_of_section(std::uint32_t section_type, std::uint32_t machine)
{
    // A row of machine 0 matches files of every machine, while the MIPS xhash row matches only
    // when machine is em_mips: the same section type elsewhere gives nullptr.
    for (const table_format &f : formats)
        if (f.section_type == section_type && (f.machine == 0 || f.machine == machine))
            return &f;
    return nullptr;
}

} // namespace elfhash::cli
