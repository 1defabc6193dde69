// SPDX-License-Identifier: MIT
// The hash each version definition and each needed version carries
// (vd_hash, vna_hash), held against the ELF hash of its name.  The loader
// matches a version by both, its hash first:
//   - a definition whose hash is wrong is one that no lookup by version
//     finds (dlvsym), nor any object that needs it;
//   - a need whose hash is wrong is one the object it is needed from never
//     defines: the loader refuses the file ("version `V' not found"), or,
//     for a need flagged VER_FLG_WEAK, fails to bind its symbols.
#ifndef ELFHASH_TOOLS_LOADER_VERSION_HASHES_HPP
#define ELFHASH_TOOLS_LOADER_VERSION_HASHES_HPP

#include "symbol_versions.hpp"

#include <cstdint>
#include <vector>

namespace elfhash::cli {

struct wrong_version_hash {
    version_record record;
    std::uint32_t right; // the ELF hash of its name

    bool weak() const
    {
        constexpr std::uint16_t ver_flg_weak = 2;
        return record.kind == version_kind::need && (record.flags & ver_flg_weak) != 0;
    }
};

// Each record whose hash is not its name's, in the order of its tables.
std::vector<wrong_version_hash> wrong_version_hashes(const symbol_versions &versions);

} // namespace elfhash::cli

#endif
