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

enum class hash_function : unsigned char { elf, gnu, count_ /* not a function */ };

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
inline std::uint32_t elf_short_name_hash(std::string_view bytes, std::size_t most,
                                         std::size_t &length)
{
    // No zero within the room: no name that a zero ends here, however
    // short the bytes, so elf_hash is never given bytes past them.
    const std::size_t room = std::min(most, bytes.size());
    length = strnlen(bytes.data(), room);
    if (length == room) {
        length = most;
        return 0;
    }
    return elf_name_hash(bytes.data(), length);
}

// The GNU hash of a name whose length is known: the library's.
inline std::uint32_t gnu_name_hash(const char *name, std::size_t length)
{
    return elfhash::gnu_hash(std::string_view(name, length));
}

// The GNU hash of the name the first zero of `bytes` ends, found with its
// length in one pass of the library's eight-byte steps as far as `bytes`
// go; of one of `most` bytes or more, no hash, and `most` as its length.
inline std::uint32_t gnu_short_name_hash(std::string_view bytes, std::size_t most,
                                         std::size_t &length)
{
    const std::size_t room = std::min(most, bytes.size());
    const std::uint32_t h = elfhash::detail::gnu_hash_prefix(bytes.data(), room, length);
    if (length == room) // no zero within room: none is short
        length = most;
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
