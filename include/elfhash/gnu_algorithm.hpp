// SPDX-License-Identifier: MIT
// The one definition of the hash of GNU symbol hash tables (SHT_GNU_HASH):
// h = h * 33 + c from 5381, modulo 2^32, bytes unsigned.  elfhash::gnu_hash
// (the constexpr C++ form), the byte protocol below and the elfhash command
// all take it eight bytes a step, by gnu_eight_steps.  Needs C++17.
#ifndef ELFHASH_GNU_ALGORITHM_HPP
#define ELFHASH_GNU_ALGORITHM_HPP

#include <cstddef>
#include <cstdint>

namespace elfhash {
namespace detail {

// 33^k modulo 2^32, for k = 0 to 8.
inline constexpr std::uint32_t gnu_powers[9] = {1u,         33u,         1089u,
                                                35937u,     1185921u,    39135393u,
                                                1291467969u, 3963737313u, 1954312449u};

// Eight steps of the rule, from h, on the bytes c0 ... c7 give (by induction
// on the steps, every product and sum taken modulo 2^32 as the rule takes it)
//     h * 33^8 + (c0 * 33^7 + c1 * 33^6 + ... + c6 * 33 + c7),
// and the sum in brackets does not depend on h: it is off the dependency
// chain through h, which is one multiply and one add for eight bytes.
//
// Of w, the eight bytes with c0 lowest, the sum is made in lanes that each
// hold an exact integer: each pair c(2i) * 33 + c(2i+1), at most 255 * 34 =
// 8670, in a 16-bit lane; each quad pair(2j) * 33^2 + pair(2j+1), at most
// 8670 * 1090 < 2^24, in a 32-bit lane; then quad0 * 33^4 + quad1 modulo 2^32.
// No lane overflows into the next, so each is the sum it stands for.
constexpr std::uint32_t gnu_eight_steps(std::uint64_t w) noexcept
{
    constexpr std::uint64_t bytes = 0x00ff00ff00ff00ffu, pairs = 0x0000ffff0000ffffu;
    const std::uint64_t p = (w & bytes) * 33u + ((w >> 8) & bytes);
    const std::uint64_t q = (p & pairs) * 1089u + ((p >> 16) & pairs);
    return static_cast<std::uint32_t>(q) * gnu_powers[4] + static_cast<std::uint32_t>(q >> 32);
}

// The k < 8 bytes c0 ... c(k-1), c0 lowest and the rest of w zero: shifted
// up to the top of the word, they are the last k of eight bytes whose first
// 8 - k are zero, and those add nothing to the sum:
//     h * 33^k + (c0 * 33^(k-1) + ... + c(k-1)).
constexpr std::uint32_t gnu_last_steps(std::uint32_t h, std::uint64_t w, std::size_t k) noexcept
{
    return k == 0 ? h : h * gnu_powers[k] + gnu_eight_steps(w << (8 * (8 - k)));
}

// Eight bytes from p, p[0] lowest, whatever the machine's byte order:
// compilers make one load of this (a byte-reversing one on big-endian
// machines), and it stays a constant expression.
constexpr std::uint64_t byte_at(const char *p, int i) noexcept
{
    return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
}
constexpr std::uint64_t eight_bytes(const char *p) noexcept
{
    // One expression, not a loop: gcc merges the loads of an OR of shifted
    // bytes, and not those of the loop it unrolls.
    return byte_at(p, 0) | byte_at(p, 1) | byte_at(p, 2) | byte_at(p, 3) | byte_at(p, 4) |
           byte_at(p, 5) | byte_at(p, 6) | byte_at(p, 7);
}

// How many of the bytes of w, from the lowest, come before its first zero
// byte; 8 if it has none.  (w - 0x01...01) & ~w & 0x80...80 flags each zero
// byte: no borrow comes from below the first zero byte, so a byte below it,
// 1 to 255, less 1 has its high bit set only if the byte had it already,
// and the lowest flag is exact (bytes above may be flagged wrongly).  Its
// place is read by a multiply: 1 << 8r times 0x0001020304050607 has r in
// its top byte.
constexpr std::size_t bytes_before_zero(std::uint64_t w) noexcept
{
    const std::uint64_t zeros = (w - 0x0101010101010101u) & ~w & 0x8080808080808080u;
    if (zeros == 0)
        return 8;
    const std::uint64_t lowest = zeros & (~zeros + 1);
    return static_cast<std::size_t>(((lowest >> 7) * 0x0001020304050607u) >> 56);
}

// The hash of the bytes of s[0, n) up to the first zero among them, and in
// `length` how many bytes that is (n if none is zero).  Reads no byte at or
// past s + n, nor more than seven past the zero.
constexpr std::uint32_t gnu_hash_prefix(const char *s, std::size_t n, std::size_t &length) noexcept
{
    std::uint32_t h = 5381;
    std::size_t i = 0;
    for (; n - i >= 8; i += 8) {
        const std::uint64_t w = eight_bytes(s + i);
        const std::size_t k = bytes_before_zero(w);
        if (k < 8) {
            length = i + k;
            return gnu_last_steps(h, w, k);
        }
        h = h * gnu_powers[8] + gnu_eight_steps(w);
    }
    if (i == n) {
        length = n;
        return h;
    }
    if (i == 0) {
        // A view of fewer than eight bytes: the plain rule is as short.
        std::size_t k = 0;
        for (; k < n && s[k] != 0; ++k)
            h = h * 33 + static_cast<unsigned char>(s[k]);
        length = k;
        return h;
    }
    // The rest, fewer than eight bytes, as the high ones of the word that
    // ends the view: bytes already hashed are shifted out.
    const std::size_t rest = n - i;
    const std::uint64_t w = eight_bytes(s + n - 8) >> (8 * (8 - rest));
    const std::size_t zero = bytes_before_zero(w);
    const std::size_t k = zero < rest ? zero : rest;
    length = i + k;
    return gnu_last_steps(h, w, k);
}

// next() hands out the name's bytes as hash_bytes in algorithm.hpp takes
// them: values 1 to 255, then 0 once the name has ended, and is not called
// again after that.  They are gathered eight at a time.
template <class Next>
constexpr std::uint32_t gnu_hash_bytes(Next next) noexcept
{
    std::uint32_t h = 5381;
    for (;;) {
        std::uint64_t w = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            const std::uint32_t c = next();
            if (c == 0)
                return gnu_last_steps(h, w, k);
            w |= std::uint64_t{c} << (8 * k);
        }
        h = h * gnu_powers[8] + gnu_eight_steps(w);
    }
}

} // namespace detail
} // namespace elfhash

#endif // ELFHASH_GNU_ALGORITHM_HPP
