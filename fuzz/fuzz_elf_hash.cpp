// SPDX-License-Identifier: MIT
// elf_hash against the plain rule on arbitrary bytes.  The input is copied
// into a buffer that ends at its first zero (or gets one), so ASan also sees
// any read past the terminator.
#include "elfhash.h"
#include "plain_elf_hash.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const void *zero = std::memchr(data, 0, size);
    std::size_t length = zero ? static_cast<std::size_t>(
                                    static_cast<const std::uint8_t *>(zero) - data)
                              : size;
    std::vector<unsigned char> name(data, data + length);
    name.push_back(0);
    unsigned long got = elf_hash(name.data());
    if (got != plain_elf_hash(name.data()) || got >= 0x10000000ul)
        std::abort();
    return 0;
}
