// SPDX-License-Identifier: MIT
// elfhash::hash: elf_hash as a constexpr C++17 function, for hash values
// computed at compile time (tables of hashed names, static_assert).  It is
// header-only and adds no symbol to any library; the rule itself is the one
// in elfhash/algorithm.hpp that elf_hash is built from.
#ifndef ELFHASH_HPP
#define ELFHASH_HPP

// MSVC gives the standard in _MSVC_LANG (__cplusplus only with /Zc:__cplusplus).
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "elfhash.hpp needs C++17 or later; C and older C++ include <elfhash.h>, which declares elf_hash"
#else

#include "elfhash.h"
#include "elfhash/algorithm.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace elfhash {

// The hash of name up to its first zero byte or its end, whichever comes
// first: the same value elf_hash gives for that name.
constexpr std::uint32_t hash(std::string_view name) noexcept
{
    std::size_t i = 0;
    return detail::hash_bytes([name, i]() mutable noexcept -> std::uint32_t {
        if (i == name.size())
            return 0;
        return std::uint32_t{static_cast<unsigned char>(name[i++])};
    });
}

} // namespace elfhash

#endif // C++17
#endif // ELFHASH_HPP
