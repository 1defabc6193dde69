// SPDX-License-Identifier: MIT
// The hash of GNU symbol hash tables (SHT_GNU_HASH): h = h * 33 + c from
// 5381, modulo 2^32, bytes unsigned.  elfhash::gnu_hash (the constexpr C++
// form) and the elfhash command are both this template.  Needs C++17.
#ifndef ELFHASH_GNU_ALGORITHM_HPP
#define ELFHASH_GNU_ALGORITHM_HPP

#include <cstdint>

namespace elfhash {
namespace detail {

// next() hands out the name's bytes as hash_bytes in algorithm.hpp takes
// them: values 1 to 255, then 0 once the name has ended, and is not called
// again after that.
//
// Four bytes a step: four steps of h = h * 33 + c give
//     h * 33^4 + c0 * 33^3 + c1 * 33^2 + c2 * 33 + c3   (mod 2^32),
// whose byte terms are off the dependency chain through h.
template <class Next>
constexpr std::uint32_t gnu_hash_bytes(Next next) noexcept
{
    std::uint32_t h = 5381;
    for (;;) {
        std::uint32_t c0 = next();
        if (c0 == 0)
            return h;
        std::uint32_t c1 = next();
        if (c1 == 0)
            return h * 33 + c0;
        std::uint32_t c2 = next();
        if (c2 == 0)
            return (h * 33 + c0) * 33 + c1;
        std::uint32_t c3 = next();
        if (c3 == 0)
            return ((h * 33 + c0) * 33 + c1) * 33 + c2;
        h = h * 1185921u + (c0 * 35937u + c1 * 1089u + c2 * 33u + c3);
    }
}

} // namespace detail
} // namespace elfhash

#endif // ELFHASH_GNU_ALGORITHM_HPP
