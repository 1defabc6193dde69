// SPDX-License-Identifier: MIT
// The hash rule written out plainly, step for step, as the ABI states it:
// the oracle the tests and the fuzzer compare the library with, and the
// baseline the benchmark measures it against.
#ifndef ELFHASH_TESTS_PLAIN_ELF_HASH_HPP
#define ELFHASH_TESTS_PLAIN_ELF_HASH_HPP

#include <cstdint>

inline std::uint32_t plain_elf_hash(const unsigned char *s)
{
    std::uint32_t h = 0;
    while (*s != 0) {
        h = (h << 4) + *s++;
        std::uint32_t t = h & 0xF0000000u;
        if (t != 0)
            h ^= t >> 24;
        h &= ~t;
    }
    return h;
}

#endif
