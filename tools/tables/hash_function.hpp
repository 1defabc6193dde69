// SPDX-License-Identifier: MIT
// The two hash functions of symbol hash tables, as the library computes
// them: the ELF hash of SysV tables (28 bits) and the GNU hash (32 bits).
#ifndef ELFHASH_TOOLS_TABLES_HASH_FUNCTION_HPP
#define ELFHASH_TOOLS_TABLES_HASH_FUNCTION_HPP

#include "elfhash.h"
#include "elfhash.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace elfhash::cli {

enum class hash_function : unsigned char { elf, gnu };

// The hash of a name of `length` bytes that a zero ends: `length` spares
// the GNU hash a second pass, elf_hash does not need it.
using name_hash = std::uint32_t (*)(const char *name, std::size_t length);

inline std::uint32_t elf_name_hash(const char *name, std::size_t)
{
    return static_cast<std::uint32_t>(elf_hash(name));
}
inline std::uint32_t gnu_name_hash(const char *name, std::size_t length)
{
    return elfhash::gnu_hash({name, length});
}

constexpr name_hash hasher_of(hash_function f)
{
    return f == hash_function::elf ? elf_name_hash : gnu_name_hash;
}

// The hash of a name that may hold a zero, up to that zero, as loaders
// hash what they are asked.
inline std::uint32_t hash_of(hash_function f, std::string_view name)
{
    return f == hash_function::elf ? elfhash::hash(name) : elfhash::gnu_hash(name);
}

} // namespace elfhash::cli

#endif
