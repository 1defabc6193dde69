// SPDX-License-Identifier: MIT
#include "shown_names.hpp"

#include "labels.hpp"

namespace elfhash::cli {

// Cuts a symbol's name and version for a report line through the caller's shown_before, the name
// first, because what show() sees earlier can shorten what it sees later.
shown_names shown_names_of(std::string_view name, const symbol_version &v, bool defined,
                           shown_before &before)
{
    shown_names n;
    n.name = before.show(name);
    n.marker = version_marker(name, v, defined);
    n.version = n.marker.empty() ? shown(v.name) : before.show(v.name);
    return n;
}

entry_symbol entry_symbol_of(const symbol_table &symbols, std::size_t index, shown_before &before)
{
    const symbol s = symbols.at(index);
    const symbol_version v = symbols.versions().of(index);
    // Section index 0 marks an undefined symbol.
    return {s, v, shown_names_of(symbols.name(index), v, s.shndx != 0, before)};
}

} // namespace elfhash::cli
