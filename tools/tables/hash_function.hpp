// SPDX-License-Identifier: MIT
// The two hash functions of symbol hash tables, as the library computes
// them: the ELF hash of SysV tables (28 bits) and the GNU hash (32 bits).
#ifndef ELFHASH_TOOLS_TABLES_HASH_FUNCTION_HPP
#define ELFHASH_TOOLS_TABLES_HASH_FUNCTION_HPP

#include "elfhash.h"
#include "elfhash.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace elfhash::cli {

enum class hash_function : unsigned char { elf, gnu };

// A hash function of the names of a string table, in the two forms a check
// wants.
struct name_hash {
    // The hash of a name of `length` bytes that a zero ends: `length` spares
    // the GNU hash a second pass, elf_hash does not need it.
    std::uint32_t (*whole)(const char *name, std::size_t length);
    // The hash and the length of the name that the first zero of `bytes`
    // ends, if it is shorter than `most` bytes: else its length is `most`
    // and the hash is not the name's.
    std::uint32_t (*short_name)(std::string_view bytes, std::size_t most, std::size_t &length);
};

inline std::uint32_t elf_name_hash(const char *name, std::size_t)
{
    return static_cast<std::uint32_t>(elf_hash(name));
}
inline std::uint32_t elf_short_name_hash(std::string_view bytes, std::size_t most, std::size_t &length)
{
    length = strnlen(bytes.data(), std::min(most, bytes.size()));
    return length < most ? elf_name_hash(bytes.data(), length) : 0;
}
namespace detail {

constexpr std::uint32_t powers_of_33[9] = {1,        33,         1089,       35937,     1185921,
                                           39135393, 1291467969, 3963737313, 1954312449};

// Eight bytes of a name, in the order of the name, as a little-endian word.
inline std::uint64_t eight_bytes(const unsigned char *p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    return w;
}

// Eight steps of h = h * 33 + c, less the h * 33^8 term: the sum of each
// byte b_i times 33^(7 - i), built in lanes that cannot overflow, pairs of
// bytes (at most 255 * 34) in 16 bits, then quads (at most 8670 * 1090) in
// 32 bits.
inline std::uint32_t eight_steps(std::uint64_t w)
{
    constexpr std::uint64_t bytes = 0x00ff00ff00ff00ffu, pairs = 0x0000ffff0000ffffu;
    const std::uint64_t p = (w & bytes) * 33 + ((w >> 8) & bytes);
    const std::uint64_t q = (p & pairs) * 1089 + ((p >> 16) & pairs);
    return static_cast<std::uint32_t>(q) * 1185921u + static_cast<std::uint32_t>(q >> 32);
}

} // namespace detail

// The GNU hash of a name whose length is known, eight bytes a step, as
// elfhash::gnu_hash gives it (tests/cli/report_test.cpp holds them equal):
// hashing is most of a check's work.  It reads no byte past the name.
inline std::uint32_t gnu_name_hash(const char *name, std::size_t length)
{
    constexpr const std::uint32_t *power = detail::powers_of_33;
    const auto *s = reinterpret_cast<const unsigned char *>(name);
    std::uint32_t h = 5381;
    if (length < 8) {
        for (std::size_t i = 0; i < length; ++i)
            h = h * 33 + s[i];
        return h;
    }
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8)
        h = h * power[8] + detail::eight_steps(detail::eight_bytes(s + i));
    // The last bytes, as the high ones of the word that ends the name.
    if (const std::size_t rest = length - i)
        h = h * power[rest] +
            detail::eight_steps(detail::eight_bytes(s + length - 8) & ~std::uint64_t{0} << 8 * (8 - rest));
    return h;
}

// The GNU hash of the name the first zero of `bytes` ends, found with its
// length in one pass, eight bytes a step as far as `bytes` go; of one of
// `most` bytes or more, no hash, and `most` as its length.
inline std::uint32_t gnu_short_name_hash(std::string_view bytes, std::size_t most, std::size_t &length)
{
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t words = std::min(bytes.size(), most) / 8;
    std::uint32_t h = 5381;
    std::size_t i = 0;
    for (; i < 8 * words; i += 8) {
        const std::uint64_t w = detail::eight_bytes(s + i);
        // The lowest set bit of each zero byte's high bit is exact: bytes
        // above a zero byte may be flagged wrongly, none below it.
        if (const std::uint64_t zeros = (w - ones) & ~w & highs) {
            const std::size_t rest = static_cast<std::size_t>(__builtin_ctzll(zeros)) / 8;
            length = i + rest;
            if (rest == 0)
                return h;
            return h * detail::powers_of_33[rest] + detail::eight_steps(w << 8 * (8 - rest));
        }
        h = h * detail::powers_of_33[8] + detail::eight_steps(w);
    }
    // The end of the table or the limit is near: a byte at a time.
    for (; i < most && i < bytes.size() && s[i] != 0; ++i)
        h = h * 33 + s[i];
    length = i < bytes.size() ? i : most; // no zero within bytes: none is short
    return h;
}

constexpr name_hash hasher_of(hash_function f)
{
    return f == hash_function::elf ? name_hash{elf_name_hash, elf_short_name_hash}
                                   : name_hash{gnu_name_hash, gnu_short_name_hash};
}

// The hash of a name that may hold a zero, up to that zero, as loaders
// hash what they are asked.
inline std::uint32_t hash_of(hash_function f, std::string_view name)
{
    return f == hash_function::elf ? elfhash::hash(name) : elfhash::gnu_hash(name);
}

} // namespace elfhash::cli

#endif
