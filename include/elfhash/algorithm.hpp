// The one definition of the ELF hash rule.  elf_hash (the C entry point) and
// elfhash::hash (the constexpr C++ form) are both this template, instantiated
// with their own way of handing out bytes.  Needs C++17.
#ifndef ELFHASH_ALGORITHM_HPP
#define ELFHASH_ALGORITHM_HPP

#include <cstdint>

#if defined(__GNUC__)
#define ELFHASH_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ELFHASH_ALWAYS_INLINE inline
#endif

namespace elfhash {
namespace detail {

// next() returns the name's bytes in order, as values 1..255, then 0 once the
// name has ended; it is not called again after it returned 0.
template <class Next>
ELFHASH_ALWAYS_INLINE constexpr std::uint32_t hash_bytes(Next next) noexcept
{
    std::uint32_t h = 0;
    for (std::uint32_t c = next(); c != 0; c = next()) {
        h = (h << 4) + c;
        std::uint32_t t = h & 0xF0000000u;
        h ^= t >> 24;
        h &= ~t;
    }
    return h;
}

} // namespace detail
} // namespace elfhash

#endif // ELFHASH_ALGORITHM_HPP
