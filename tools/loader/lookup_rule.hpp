// SPDX-License-Identifier: MIT
// Which symbol a loader's lookup of a name returns from one object, as the
// GNU C library's loader shows it to dlsym and dlvsym (measured on files
// made to show each case: tests/cli/symbol_rule_test.py).  The lookup
// meets the symbols of the name in the order of the table's walk, and
// treats each in two steps:
//  1. It passes the symbol over and walks on when
//     - its value is 0, unless it is absolute (SHN_ABS) or thread-local
//       (STT_TLS, undefined or not);
//     - its type is none of NOTYPE, OBJECT, FUNC, COMMON, TLS and
//       GNU_IFUNC (a SECTION, a FILE, a number no ABI gives);
//     - on MIPS, it is undefined and not a PLT entry (STO_MIPS_PLT): the
//       loader binds references to another object's definition, whatever
//       the value of the stub the symbol gives;
//     - its version does not fit the lookup (version_match.hpp).
//     Nothing else about its section counts: an undefined symbol with a
//     value (an executable's canonical PLT entry, to which the loader binds
//     other objects' references to the function), a common one, one of a
//     section that does not exist are all taken.
//  2. Otherwise the search of the object ends at the symbol: it returns
//     the symbol if its binding is GLOBAL, WEAK or GNU_UNIQUE and its
//     visibility DEFAULT or PROTECTED; it returns nothing from the object
//     if its visibility is HIDDEN or INTERNAL, or its binding another one
//     (LOCAL, or a number no ABI gives), and never looks at the rest of
//     the chain.
// So the check asks each table for the object's own symbols that pass both
// steps (but for versions): its definitions, and an executable's canonical
// PLT entries; not its imports, undefined and of value 0, which the loader
// is to find in other objects (linkers leave them out of GNU tables), even
// though a lookup would return an undefined TLS one where a table has it.
// A symbol whose lookup meets another of its name that ends it first is
// unreachable too.  elfhash(1) has this rule as a table; the check and the
// lookup share these functions.
#ifndef ELFHASH_TOOLS_LOADER_LOOKUP_RULE_HPP
#define ELFHASH_TOOLS_LOADER_LOOKUP_RULE_HPP

#include <elfhash/lookup_rule.hpp>

#include "hash_table.hpp"
#include "layout.hpp"
#include "symbol_table.hpp"

#include <cstddef>
#include <cstdint>

namespace elfhash::cli {

// The rule's steps are the public engine's (elfhash/lookup_rule.hpp).
using ::elfhash::default_versions;
using ::elfhash::end_of_search;
using ::elfhash::machine_takes;
using ::elfhash::name_version_fit;
using ::elfhash::search_end;
using ::elfhash::type_taken;
using ::elfhash::value_taken;
using ::elfhash::version_fit;

// Whether a lookup that meets symbol i compares its version, and so may
// end there (step 1 but for versions): class_compared; and whether it is
// what the check asks each table to find, a symbol a lookup can return
// (at which the search ends with it) that is not an import (undefined, of
// value 0): class_wanted too.  Symbol 0 stands for none.  One function
// for both, as the check asks both of every symbol.
inline unsigned char classify(const symbol_table &symbols, std::size_t i)
{
    const unsigned info = symbols.info(i);
    const unsigned type = info & 0xfu;
    const std::uint64_t value = symbols.value(i);
    const std::uint32_t shndx = symbols.shndx(i);
    if (i == 0 || !type_taken(type) || !value_taken(value, shndx, type) ||
        !machine_takes(symbols.machine(), shndx, symbols.other(i)))
        return 0;
    const bool returned = end_of_search(info >> 4, symbols.other(i) & 3u) == search_end::returned;
    return returned && (shndx != 0 || value != 0) ? class_compared | class_wanted : class_compared;
}

inline bool compared(const symbol_table &symbols, std::size_t i)
{
    return classify(symbols, i) != 0;
}

inline bool wanted(const symbol_table &symbols, std::size_t i)
{
    return (classify(symbols, i) & class_wanted) != 0;
}

// The rule a table's check is given.
inline constexpr check_rule loader_rule{classify, compared};

} // namespace elfhash::cli

#endif
