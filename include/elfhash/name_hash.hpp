// SPDX-License-Identifier: MIT
// The two hashes of a name as pointer and length, up to its first zero byte
// or its end: elf_hash's (SysV tables) and the GNU tables'.  Freestanding
// forms of elfhash::hash and elfhash::gnu_hash, from the same rules.
#ifndef ELFHASH_NAME_HASH_HPP
#define ELFHASH_NAME_HASH_HPP

#include "algorithm.hpp"
#include "bytes.hpp"
#include "gnu_algorithm.hpp"

#include <cstddef>
#include <cstdint>

namespace elfhash {

namespace detail {

// The bytes of [p, p + n) as the hash templates take them.
struct span_bytes {
    const char *p;
    std::size_t n;
    std::size_t i = 0;
    constexpr std::uint32_t operator()() noexcept
    {
        return i == n ? 0 : std::uint32_t{static_cast<unsigned char>(p[i++])};
    }
};

} // namespace detail

inline std::uint32_t elf_hash_of(name_ref name) noexcept
{
    return detail::hash_bytes(detail::span_bytes{name.data(), name.size()});
}

inline std::uint32_t gnu_hash_of(name_ref name) noexcept
{
    std::size_t length = 0;
    return detail::gnu_hash_prefix(name.data(), name.size(), length);
}

} // namespace elfhash

#endif // ELFHASH_NAME_HASH_HPP
