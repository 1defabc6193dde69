// SPDX-License-Identifier: MIT
// A version's hash that is not its name's (vd_hash, vna_hash), rewritten as
// the ELF hash of its name: the loader matches a version by its hash
// first, so that with the wrong one no lookup by version finds a
// definition, and a need is never met.  The bytes are the hash's own
// four, in the file's byte order, where its record keeps it.
#ifndef ELFHASH_TOOLS_REPAIR_VERSION_HASH_FIX_HPP
#define ELFHASH_TOOLS_REPAIR_VERSION_HASH_FIX_HPP

#include "elf_file.hpp"
#include "version_hashes.hpp"

#include <cstdint>

namespace elfhash::cli {

struct version_hash_fix {
    wrong_version_hash wrong;
    std::uint64_t offset;      // of the hash, in the file
    unsigned char bytes[4];    // the right hash
    unsigned char original[4]; // the wrong one
    // As the check of the fixed file finds it: wrong still.
    bool still_wrong = false;
};

version_hash_fix fix_of(const elf_file &file, const wrong_version_hash &w);

} // namespace elfhash::cli

#endif
