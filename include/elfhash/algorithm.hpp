// SPDX-License-Identifier: MIT
// The one definition of the ELF hash rule.  elf_hash (the C entry point) and
// elfhash::hash (the constexpr C++ form) are both this template, instantiated
// with their own way of handing out bytes.  Needs C++17.
#ifndef ELFHASH_ALGORITHM_HPP
#define ELFHASH_ALGORITHM_HPP

#include <cstdint>

// Always inlined: the library's object must contain elf_hash alone, with no
// call in it, whatever the optimisation level.
#if defined(__GNUC__)
#define ELFHASH_ALWAYS_INLINE inline __attribute__((always_inline))
#define ELFHASH_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define ELFHASH_ALWAYS_INLINE inline
#define ELFHASH_UNLIKELY(x) (x)
#endif

namespace elfhash {
namespace detail {

// The bytes of a zero-terminated string as the hash templates take them
// (values 1 to 255, then 0), each loaded once and none after the zero.
struct c_string_bytes {
    const unsigned char *s;
    ELFHASH_ALWAYS_INLINE constexpr std::uint32_t operator()() noexcept
    {
        std::uint32_t c = *s;
        ++s;
        return c;
    }
};

// The state g is h with bits 28 to 31 left holding the last top bits instead
// of being cleared: g << 4 shifts them out before they could matter, so
// h == (g & 0x0FFFFFFF) after every byte.  One byte by the rule:
// x = (g << 4) + c, fold the top four bits of x into bits 4 to 7.
ELFHASH_ALWAYS_INLINE constexpr std::uint32_t step(std::uint32_t g, std::uint32_t c) noexcept
{
    std::uint32_t x = (g << 4) + c;
    return x ^ ((x >> 24) & 0xF0u);
}

// Two bytes of the rule at once.  The rule folds back the top four bits of
// x1 = (g << 4) + c1 and then of x2 = (g1 << 4) + c2.  Without a carry into
// them, those are bits 24..27 and bits 20..23 of g, known before either add,
// so both folds leave the dependency chain.  With s = g << 8 (which is
// x1 << 4 less c1 << 4), P1 and P2 those bits of g, the two bytes give
//     n = (((s + (c1 << 4)) ^ P1 << 8) + c2) ^ P2 << 4
//  - if P1 is right, n == x2 ^ (P2 << 4), whose top bits are x2's, the fold
//    the rule takes; so n is exact exactly when they equal P2 (== s's).
//  - if P1 is wrong, a carry ran from c1 through bits 8..27 of x1, leaving
//    them zero, so n < 2^13 has top bits 0; and that carry passed through
//    bits 20..23 of g, so P2 == 0xF and the test fails.
//
// The code computes the same n with one add fewer on the chain.  Of
// d = (c1 << 4) + c2, e keeps the low byte and c1's high bits but drops the
// carry out of the low byte, a (0 or 0x100).  XOR with P1 << 8 acts above the
// low byte and XOR with P2 << 4 within it, and s has a zero low byte, so
//     n == ((s + e) ^ (P1 << 8 | P2 << 4)) + a
// e is built from masks, not as d - a, so that no compiler moves the
// subtraction back onto the chain.  While P1 and P2 are 0 (the start of a
// name, and states that a carry has just cleared) this is s + d.
//
// When the test fails the pair is mended from the bytes in hand:
//  - P1 wrong: as above x2 < 2^13 needs no fold, and x1's own top bits
//    give its fold;
//  - P1 right: n has x2's top bits, and only the second fold is replaced.
ELFHASH_ALWAYS_INLINE constexpr std::uint32_t pair(std::uint32_t g, std::uint32_t c1,
                                                   std::uint32_t c2) noexcept
{
    std::uint32_t t = c1 << 4;
    std::uint32_t d = t + c2;
    std::uint32_t s = g << 8;
    std::uint32_t n = s + d;
    if ((g & 0x0FF00000u) != 0) {
        std::uint32_t e = (t & 0xF00u) | (d & 0xFFu);
        std::uint32_t a = d - e;
        n = ((s + e) ^ ((g >> 16) & 0xFF0u)) + a;
    }
    if (ELFHASH_UNLIKELY((n ^ s) > 0x0FFFFFFFu)) {
        std::uint32_t x1 = (g << 4) + c1;
        if ((x1 ^ (g << 4)) > 0x0FFFFFFFu)
            n = ((x1 ^ ((x1 >> 24) & 0xF0u)) << 4) + c2;
        else
            n ^= ((n ^ s) >> 24) & 0xF0u;
    }
    return n;
}

// next() returns the name's bytes in order, as values 1 to 255, then 0 once
// the name has ended; it is not called again after it returned 0.
//
// Names are taken three bytes at a time, the same way as pairs: with
// s = g << 12 and P1, P2, P3 bits 24..27, 20..23 and 16..19 of g,
//     n = (((((s + (c1 << 8)) ^ P1 << 12) + (c2 << 4)) ^ P2 << 8) + c3) ^ P3 << 4
// is exact exactly when its top bits equal P3 (== s's):
//  - with P1 and P2 right, n == x3 ^ (P3 << 4), as for pairs.
//  - else a carry ran into bit 28 of x1, bit 24 of x1 or bit 28 of x2.  It
//    left zeros from bit 8 up to there, so what the remaining steps build
//    stays below 2^17 and n's top bits are 0.  And it ran through bits
//    16..19 of g, all ones (in x2's case as bits 20..23 of g1, which a carry
//    into bit 20 of x1 would have cleared), so P3 == 0xF: the test fails.
// Three bytes put less work on each byte, but a carry into bit 20 already
// spoils P3: inputs that keep carrying would pay for it on every triple.  So
// the first failed test (rare in names) hands the rest of the name to pairs.
template <class Next>
ELFHASH_ALWAYS_INLINE constexpr std::uint32_t hash_bytes(Next next) noexcept
{
    std::uint32_t g = 0;
    for (;;) {
        std::uint32_t c1 = next();
        if (c1 == 0)
            return g & 0x0FFFFFFFu;
        std::uint32_t c2 = next();
        if (c2 == 0)
            return step(g, c1) & 0x0FFFFFFFu;
        std::uint32_t c3 = next();
        if (c3 == 0)
            return pair(g, c1, c2) & 0x0FFFFFFFu;
        std::uint32_t s = g << 12;
        std::uint32_t n = s + ((c1 << 8) + (c2 << 4) + c3);
        if ((g & 0x0FFF0000u) != 0) {
            std::uint32_t p = g >> 12;
            n = (((((s + (c1 << 8)) ^ (p & 0xF000u)) + (c2 << 4)) ^ (p & 0xF00u)) + c3) ^
                (p & 0xF0u);
        }
        if (ELFHASH_UNLIKELY((n ^ s) > 0x0FFFFFFFu)) {
            g = step(pair(g, c1, c2), c3);
            break;
        }
        g = n;
    }
    for (;;) {
        std::uint32_t c1 = next();
        if (c1 == 0)
            break;
        std::uint32_t c2 = next();
        if (c2 == 0) {
            g = step(g, c1);
            break;
        }
        g = pair(g, c1, c2);
    }
    return g & 0x0FFFFFFFu;
}

} // namespace detail
} // namespace elfhash

#endif // ELFHASH_ALGORITHM_HPP
