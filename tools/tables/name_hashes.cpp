// SPDX-License-Identifier: MIT
#include "name_hashes.hpp"

#include <cstring>

namespace elfhash::cli {

// Hashes names by one function, or by two at once, and measures them. A name under 256 bytes is
// worked out afresh on each call; a longer one goes through long_name_at, whose map hash_at and
// name share, so it is measured and hashed once per offset.
std::uint32_t name_hashes::hash_at(std::uint32_t offset, std::uint32_t *other)
{
    const string_table &strings = symbols_.strings();
    const std::string_view bytes(reinterpret_cast<const char *>(strings.bytes) + offset,
                                 static_cast<std::size_t>(strings.terminated_below - offset));
    std::size_t n;
    const std::uint32_t h = hash_.short_name(bytes, short_name, n);
    const char *name = bytes.data();
    if (n < short_name) {
        spend(n + 1);
        if (also_) {
            // The name is in the cache now: the second function costs
            // little more than its arithmetic.
            spend(n + 1);
            *other = also_->whole(name, n);
        }
        return h;
    }
    long_name &known = long_name_at(offset, name);
    if (!known.hashed) {
        // Charged before hashing: if this throws, `hashed` stays false and no unfinished hash is
        // later returned.
        spend(known.length + 1);
        known.hash = hash_.whole(name, known.length);
        if (also_) {
            spend(known.length + 1);
            known.other = also_->whole(name, known.length);
        }
        known.hashed = true;
    }
    if (also_)
        *other = known.other;
    return known.hash;
}

std::string_view name_hashes::name(std::size_t symbol)
{
    const char *name = symbols_.name(symbol);
    // Stops at 256: a name of 255 bytes returns below, one of 256 goes to the map.
    std::size_t n = strnlen(name, short_name);
    if (n < short_name)
        return {name, n};
    return {name, long_name_at(symbols_.name_offset(symbol), name).length};
}

name_hashes::long_name &name_hashes::long_name_at(std::uint32_t offset, const char *name)
{
    // An entry already there is left as it is, so strlen runs only for a new offset.
    auto known = long_names_.try_emplace(offset, long_name{0, 0, 0, false});
    if (known.second)
        known.first->second.length = std::strlen(name);
    return known.first->second;
}

} // namespace elfhash::cli
