// SPDX-License-Identifier: MIT
#include "version_hashes.hpp"

#include "hash_function.hpp"

namespace elfhash::cli {

// Hashes each record's name afresh and keeps a copy of the record where the stored hash differs,
// with the computed one beside it.
std::vector<wrong_version_hash> wrong_version_hashes(const symbol_versions &versions)
{
    std::vector<wrong_version_hash> wrong;
    for (const version_record &r : versions.records()) {
        const std::uint32_t right = hash_of(hash_function::elf, r.name);
        if (r.hash != right)
            wrong.push_back({r, right});
    }
    return wrong;
}

} // namespace elfhash::cli
