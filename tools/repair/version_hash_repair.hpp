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
#ifndef ELFHASH_TOOLS_REPAIR_VERSION_HASH_REPAIR_HPP
#define ELFHASH_TOOLS_REPAIR_VERSION_HASH_REPAIR_HPP

#include "elf_file.hpp"
#include "needed_files.hpp"
#include "version_hash_fix.hpp"

namespace elfhash::cli {

// needed: the needed files, or none to be looked at (every need refused).
version_hash_fix fix_of(const elf_file &file, const wrong_version_hash &w,
                        const needed_files *needed);

} // namespace elfhash::cli

#endif
