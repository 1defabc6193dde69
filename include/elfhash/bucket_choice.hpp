// SPDX-License-Identifier: MIT
// How many buckets, and how large a Bloom filter, each linker gives the
// tables it writes, so that a builder can write the table that linker
// would have.  `symbols` counts .dynsym's entries (symbol 0 too); `hashed`
// counts the symbols of a GNU table (those from symoffset on).
//   GNU ld and gold: the largest of a list of primes not above the number
//     of hashed symbols (for a GNU table at least 2), and a Bloom filter of
//     2^k bits for k from the bit length of that number.
//   lld: nbucket = .dynsym's count; a GNU table has one bucket per four
//     symbols, 12 Bloom bits per symbol rounded up past a power of two, and
//     a shift of 26.
//   mold: nbucket likewise; one bucket per eight symbols, and the Bloom
//     words rounded up to a power of two.
#ifndef ELFHASH_BUCKET_CHOICE_HPP
#define ELFHASH_BUCKET_CHOICE_HPP

#include <cstdint>

namespace elfhash {

enum class linker : unsigned char { gnu_ld, gold, lld, mold };

namespace detail {

// The largest of the primes GNU ld and gold choose from not above n, at
// least 1.
constexpr std::uint32_t ld_bucket_count(std::uint64_t n) noexcept
{
    constexpr std::uint32_t primes[] = {1,    3,    17,   37,    67,    97,    131,
                                        197,  263,  521,  1031,  2053,  4099,  8209,
                                        16411, 32771, 65537, 131101, 262147};
    std::uint32_t best = 1;
    for (std::uint32_t p : primes)
        if (p <= n)
            best = p;
    return best;
}

constexpr unsigned bit_length(std::uint64_t n) noexcept
{
    unsigned k = 0;
    for (; n != 0; n >>= 1)
        ++k;
    return k;
}

// The least power of two above n (lld), and not below it (mold).
constexpr std::uint64_t power_above(std::uint64_t n) noexcept
{
    return std::uint64_t{1} << bit_length(n);
}
constexpr std::uint64_t power_not_below(std::uint64_t n) noexcept
{
    return n <= 1 ? 1 : power_above(n - 1);
}

} // namespace detail

// nbucket of a SysV table for a .dynsym of `symbols` entries.
constexpr std::uint64_t sysv_bucket_count(linker l, std::uint64_t symbols) noexcept
{
    if (l == linker::lld || l == linker::mold)
        return symbols == 0 ? 1 : symbols;
    return detail::ld_bucket_count(symbols == 0 ? 0 : symbols - 1);
}

// The counts a GNU table's header gives.
struct gnu_shape {
    std::uint32_t nbuckets = 1, bloom_size = 1, bloom_shift = 0;
};

constexpr gnu_shape gnu_shape_of(linker l, std::uint64_t hashed, bool is64) noexcept
{
    const unsigned word_bits = is64 ? 64 : 32;
    gnu_shape s;
    switch (l) {
    case linker::gnu_ld:
    case linker::gold: {
        if (hashed == 0 && l == linker::gnu_ld)
            return s; // GNU ld's empty table: one bucket, one word, shift 0
        std::uint32_t nb = detail::ld_bucket_count(hashed);
        s.nbuckets = nb < 2 ? 2 : nb;
        unsigned k = detail::bit_length(hashed);
        if (k < 3)
            k = 5;
        else if (((std::uint64_t{1} << (k - 2)) & hashed) != 0)
            k += 3;
        else
            k += 2;
        if (is64 && k == 5)
            k = 6;
        s.bloom_shift = k;
        s.bloom_size = std::uint32_t{1} << (k - (is64 ? 6 : 5));
        return s;
    }
    case linker::lld:
        s.nbuckets = static_cast<std::uint32_t>(hashed < 8 ? 1 : hashed / 4);
        s.bloom_size = static_cast<std::uint32_t>(detail::power_above(hashed * 12 / word_bits));
        s.bloom_shift = 26;
        return s;
    case linker::mold:
        s.nbuckets = static_cast<std::uint32_t>(hashed / 8 + 1);
        s.bloom_size = static_cast<std::uint32_t>(detail::power_not_below(hashed * 12 / word_bits));
        s.bloom_shift = 26;
        return s;
    }
    return s;
}

} // namespace elfhash

#endif // ELFHASH_BUCKET_CHOICE_HPP
