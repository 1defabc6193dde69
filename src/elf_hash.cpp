// SPDX-License-Identifier: MIT
// elf_hash: the C entry point of the library.
#include "elfhash.h"
#include "elfhash/algorithm.hpp"

asm(".ident \"elfhash " ELFHASH_VERSION_STRING " src/elf_hash.cpp $Id$\"");

namespace {

// Hands out the bytes of a zero-terminated string, each loaded once.
struct c_string_bytes {
    const unsigned char *s;
    ELFHASH_ALWAYS_INLINE constexpr std::uint32_t operator()() noexcept
    {
        std::uint32_t c = *s;
        ++s;
        return c;
    }
};

} // namespace

extern "C" unsigned long elf_hash(const void *name)
{
    if (name == nullptr)
        return 0;
    return elfhash::detail::hash_bytes(
        c_string_bytes{static_cast<const unsigned char *>(name)});
}
