// SPDX-License-Identifier: MIT
// The GNU hash written out plainly, one byte a step: the oracle the tests
// compare elfhash::gnu_hash with.
#ifndef ELFHASH_TESTS_PLAIN_GNU_HASH_HPP
#define ELFHASH_TESTS_PLAIN_GNU_HASH_HPP

#include <cstdint>

inline std::uint32_t plain_gnu_hash(const unsigned char *s)
{
    std::uint32_t h = 5381;
    while (*s != 0)
        h = h * 33 + *s++;
    return h;
}

#endif
