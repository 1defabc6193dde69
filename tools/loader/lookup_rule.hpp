// SPDX-License-Identifier: MIT
// Which symbols a loader's lookup can return, as loaders show it: one that
// is not local and has a value, or is an absolute or thread-local
// definition, whose value may be 0.  An undefined symbol with a value is an
// executable's canonical PLT entry for a function whose address it takes:
// the loader binds every other object's references to it, so that function
// pointers compare equal.  The check asks each table for these symbols, and
// the lookup takes only these; the one definition serves both.
#ifndef ELFHASH_TOOLS_LOADER_LOOKUP_RULE_HPP
#define ELFHASH_TOOLS_LOADER_LOOKUP_RULE_HPP

#include "layout.hpp"
#include "symbol_table.hpp"

#include <cstddef>
#include <cstdint>

namespace elfhash::cli {

// Whether a lookup takes a symbol of this value, section index and type.
inline bool lookup_takes(std::uint64_t value, std::uint64_t shndx, unsigned type)
{
    return value != 0 || shndx == shn_abs || (shndx != 0 && type == stt_tls);
}

// Loaders look up every symbol but the local ones (binding STB_LOCAL),
// and symbol 0, which stands for none.
inline bool looked_up(const symbol_table &symbols, std::size_t i)
{
    return i != 0 && (symbols.info(i) >> 4) != 0;
}

// What a lookup can return: a symbol looked up whose value it can take.
inline bool returnable(const symbol_table &symbols, std::size_t i)
{
    return looked_up(symbols, i) &&
           lookup_takes(symbols.value(i), symbols.shndx(i), symbols.info(i) & 0xfu);
}

} // namespace elfhash::cli

#endif
