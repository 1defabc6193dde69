// SPDX-License-Identifier: MIT
// A version's hash that is not its name's (vd_hash, vna_hash): rewritten as
// the ELF hash of its name only where something besides the file says that
// the name is the right one of the two.  The loader matches a version by
// both, so either may be the one corrupted, and a hash rewritten to fit a
// wrong name leaves the loader refusing what it refused, while the check
// would call it sound:
//   - a need is decided by the file it is needed from, found as the loader
//     finds it (needed_files.hpp): the hash is rewritten when that file
//     defines a version of the need's name (with that name's hash), and no
//     version of the hash the need carries; else it is refused, and the
//     refusal says what the file defines;
//   - a definition is refused: what would decide it are the objects that
//     need it, which carry the name and hash their linker saw, and none is
//     at hand.  A wrong vd_hash hides the version's symbols from every
//     lookup by version, and the check lists them.
// The bytes are the hash's own four, in the file's byte order, where its
// record keeps it.
#ifndef ELFHASH_TOOLS_REPAIR_VERSION_HASH_FIX_HPP
#define ELFHASH_TOOLS_REPAIR_VERSION_HASH_FIX_HPP

#include "elf_file.hpp"
#include "needed_files.hpp"
#include "version_hashes.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace elfhash::cli {

struct version_refusal {
    enum class reason : unsigned char {
        definition,    // a definition, which nothing at hand decides
        relative_path, // the need's file is a relative path
        not_found,     // no needed file where the loader looks
        unreadable,    // the needed file's versions cannot be read (detail says why)
        name_wrong,    // the needed file defines detail, of the hash the need carries
        neither,       // it defines no version of the name, nor of the hash
        both,          // it defines the name, and detail, of the hash carried
    };
    reason why;
    std::string detail;
};

struct version_hash_fix {
    wrong_version_hash wrong;
    std::uint64_t offset;      // of the hash, in the file
    unsigned char bytes[4];    // the right hash
    unsigned char original[4]; // the wrong one
    // The needed file that decided, or was looked at for a refusal.
    std::string witness;
    std::optional<version_refusal> refusal; // the hash is left as it is
    // As the check of the fixed file finds it: wrong still.
    bool still_wrong = false;
};

// needed: the needed files, or none to be looked at (every need refused).
version_hash_fix fix_of(const elf_file &file, const wrong_version_hash &w,
                        const needed_files *needed);

} // namespace elfhash::cli

#endif
