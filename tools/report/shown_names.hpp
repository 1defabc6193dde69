// SPDX-License-Identifier: MIT
// A symbol's name and version as a table's report shows them, for both
// printers: the name, then the version where a marker comes between them
// as nm -D writes it, each cut short where the report printed its bytes
// before (shown_before), in the order the line reads.
#ifndef ELFHASH_TOOLS_REPORT_SHOWN_NAMES_HPP
#define ELFHASH_TOOLS_REPORT_SHOWN_NAMES_HPP

#include "shown_bytes.hpp"
#include "symbol_table.hpp"
#include "symbol_versions.hpp"

#include <cstddef>
#include <string_view>

namespace elfhash::cli {

struct shown_names {
    shown_bytes name;
    std::string_view marker; // "@@", "@", or none
    // The version's name: as printed before only when the marker shows it;
    // the JSON gives a version that no marker shows, whole.
    shown_bytes version;
};
shown_names shown_names_of(std::string_view name, const symbol_version &v, bool defined,
                           shown_before &before);

// The symbol a dump's bucket entry names, with its names as shown.
struct entry_symbol {
    symbol fields;
    symbol_version version;
    shown_names shown;
};
entry_symbol entry_symbol_of(const symbol_table &symbols, std::size_t index, shown_before &before);

} // namespace elfhash::cli

#endif
