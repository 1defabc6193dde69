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
//     - its version does not fit the lookup (lookup.hpp): for a lookup of
//       the name alone, that is name_version_fit and default_versions.
//     Nothing else about its section counts: an undefined symbol with a
//     value (an executable's canonical PLT entry) is taken.
//  2. Otherwise the search of the object ends at the symbol: it returns the
//     symbol if its binding is GLOBAL, WEAK or GNU_UNIQUE and its
//     visibility DEFAULT or PROTECTED, and nothing if its visibility is
//     HIDDEN or INTERNAL or its binding another one (LOCAL, or a number no
//     ABI gives), without looking at the rest of the chain.
#ifndef ELFHASH_LOOKUP_RULE_HPP
#define ELFHASH_LOOKUP_RULE_HPP

#include <cstddef>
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

// Step 1, its version, for a lookup of the name alone in an object with
// versions, by the symbol's versym entry: an unversioned symbol (index 0
// or 1, hidden or not) is compared; a versioned one is passed over, and
// counts as a default version unless it is hidden.
enum class version_fit : unsigned char { compared, default_version, hidden };

constexpr version_fit name_version_fit(std::uint16_t versym) noexcept
{
    if ((versym & 0x7fffu) < 2)
        return version_fit::compared;
    return (versym & 0x8000u) != 0 ? version_fit::hidden : version_fit::default_version;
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

// The default versions a lookup of the name alone passes over: once its
// walk ends at no symbol it compares, it takes the one it met, if it met
// only one, by step 2 of the rule; two leave the lookup with none.
class default_versions {
public:
    void meet(std::size_t index, search_end end) noexcept
    {
        if (count_++ == 0) {
            first_ = index;
            end_ = end;
        }
    }
    std::size_t count() const noexcept { return count_; }
    // The one met, and how the search would end at it: only where count()
    // is 1.
    std::size_t only() const noexcept { return first_; }
    search_end only_end() const noexcept { return end_; }
    // Whether the lookup takes the one met, once the walk is over.
    bool taken() const noexcept { return count_ == 1 && end_ == search_end::returned; }

private:
    std::size_t count_ = 0, first_ = 0;
    search_end end_ = search_end::binding;
};

} // namespace elfhash

#endif // ELFHASH_LOOKUP_RULE_HPP
