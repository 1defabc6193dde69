// SPDX-License-Identifier: MIT
// Which symbol a loader's lookup of a name takes from one object, as the GNU
// C library's loader shows it to dlsym and dlvsym.  The lookup meets the
// symbols of the name in the order of the table's walk, and treats each in
// two steps:
//  1. It passes the symbol over and walks on when
//     - its value is 0, unless it is absolute (SHN_ABS) or thread-local
//       (STT_TLS);
//     - its type is none of NOTYPE, OBJECT, FUNC, COMMON, TLS and
//       GNU_IFUNC;
//     - on MIPS, it is undefined and not a PLT entry (STO_MIPS_PLT);
//     - its version does not fit the lookup (lookup.hpp).
//     Nothing else about its section counts: an undefined symbol with a
//     value (an executable's canonical PLT entry) is taken.
//  2. Otherwise the search of the object ends at the symbol: it returns the
//     symbol if its binding is GLOBAL, WEAK or GNU_UNIQUE and its
//     visibility DEFAULT or PROTECTED, and nothing if its visibility is
//     HIDDEN or INTERNAL or its binding another one (LOCAL, or a number no
//     ABI gives), without looking at the rest of the chain.
#ifndef ELFHASH_LOOKUP_RULE_HPP
#define ELFHASH_LOOKUP_RULE_HPP

#include <cstdint>

namespace elfhash {

inline constexpr unsigned stt_tls = 6;
inline constexpr std::uint32_t shn_undef = 0, shn_abs = 0xfff1;
inline constexpr unsigned em_mips = 8;

// Step 1, its value: whether a lookup takes a symbol of this value,
// section index and type.
constexpr bool value_taken(std::uint64_t value, std::uint64_t shndx, unsigned type) noexcept
{
    return value != 0 || shndx == shn_abs || type == stt_tls;
}

// Step 1, its type: NOTYPE, OBJECT, FUNC, COMMON, TLS, GNU_IFUNC.
constexpr bool type_taken(unsigned type) noexcept
{
    constexpr unsigned taken = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 5 | 1u << stt_tls | 1u << 10;
    return type < 16 && (taken >> type & 1u) != 0;
}

// Step 1 on MIPS: the loader passes over undefined symbols but its PLT
// entries, whatever their value.
constexpr bool machine_takes(unsigned machine, std::uint64_t shndx, unsigned other) noexcept
{
    constexpr unsigned sto_mips_plt = 8;
    return machine != em_mips || shndx != shn_undef || (other & sto_mips_plt) != 0;
}

// Step 2: how the search of the object ends at a symbol it does not pass
// over.
enum class search_end : unsigned char {
    returned,   // the lookup returns it
    binding,    // with nothing: LOCAL, or a binding no ABI gives
    visibility, // with nothing: HIDDEN or INTERNAL
};

constexpr search_end end_of_search(unsigned binding, unsigned visibility) noexcept
{
    constexpr unsigned stv_internal = 1, stv_hidden = 2;
    if (visibility == stv_internal || visibility == stv_hidden)
        return search_end::visibility;
    constexpr unsigned stb_global = 1, stb_weak = 2, stb_gnu_unique = 10;
    if (binding == stb_global || binding == stb_weak || binding == stb_gnu_unique)
        return search_end::returned;
    return search_end::binding;
}

} // namespace elfhash

#endif // ELFHASH_LOOKUP_RULE_HPP
