// SPDX-License-Identifier: MIT
// elf_hash: the C entry point of the library.
#include "elfhash.h"
#include "elfhash/algorithm.hpp"

asm(".ident \"elfhash " ELFHASH_VERSION_STRING
    " src/elf_hash.cpp $Id$\"");

extern "C" unsigned long elf_hash(const void *name)
{
    if (name == nullptr)
        return 0;
    return elfhash::detail::hash_bytes(
        elfhash::detail::c_string_bytes{static_cast<const unsigned char *>(name)});
}
