// SPDX-License-Identifier: MIT
// What --fix does with a version's hash that is not its name's (vd_hash,
// vna_hash), as data: the four bytes it would write, where, and the file
// that decided; or why it leaves the hash as it is.  repair/ makes it
// (version_hash_repair.hpp says how it decides), report/ prints it.
#ifndef ELFHASH_TOOLS_LOADER_VERSION_HASH_FIX_HPP
#define ELFHASH_TOOLS_LOADER_VERSION_HASH_FIX_HPP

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
        count_         // not a reason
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

} // namespace elfhash::cli

#endif
