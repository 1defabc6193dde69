// SPDX-License-Identifier: MIT
// elfhash::hash: elf_hash as a constexpr C++17 function, for hash values
// computed at compile time (tables of hashed names, static_assert), and
// elfhash::gnu_hash, the hash of GNU tables, likewise.  Both are header-only
// and add no symbol to any library; their rules are the ones in
// elfhash/algorithm.hpp, which elf_hash is built from, and
// elfhash/gnu_algorithm.hpp.
#ifndef ELFHASH_HPP
#define ELFHASH_HPP

// MSVC gives the standard in _MSVC_LANG (__cplusplus only with /Zc:__cplusplus).
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "elfhash.hpp needs C++17 or later; C and older C++ include <elfhash.h> (elf_hash)"
#else

#include "elfhash.h"
#include "elfhash/algorithm.hpp"
#include "elfhash/gnu_algorithm.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace elfhash {

namespace detail {

// The bytes of a view as the hash templates take them: up to its first zero
// byte or its end, whichever comes first, then 0.
class view_bytes {
public:
    constexpr explicit view_bytes(std::string_view name) noexcept : name_(name) {}
    constexpr std::uint32_t operator()() noexcept
    {
        if (i_ == name_.size())
            return 0;
        return std::uint32_t{static_cast<unsigned char>(name_[i_++])};
    }

private:
    std::string_view name_;
    std::size_t i_ = 0;
};

} // namespace detail

// The hash of name up to its first zero byte or its end, whichever comes
// first: the same value elf_hash gives for that name.
constexpr std::uint32_t hash(std::string_view name) noexcept
{
    return detail::hash_bytes(detail::view_bytes(name));
}

// The GNU hash (SHT_GNU_HASH tables) of name, up to its first zero byte or
// its end: 32 bits, where elf_hash gives 28.
constexpr std::uint32_t gnu_hash(std::string_view name) noexcept
{
    std::size_t length = 0;
    return detail::gnu_hash_prefix(name.data(), name.size(), length);
}

} // namespace elfhash

#endif // C++17
#endif // ELFHASH_HPP
