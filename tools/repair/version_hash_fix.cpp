// SPDX-License-Identifier: MIT
#include "version_hash_fix.hpp"

#include <cstring>

namespace elfhash::cli {

version_hash_fix fix_of(const elf_file &file, const wrong_version_hash &w)
{
    // vd_hash is at 8 in an Elfxx_Verdef (after vd_version, vd_flags,
    // vd_ndx and vd_cnt), vna_hash at 0 in an Elfxx_Vernaux, in both
    // classes.
    const std::uint64_t at = w.record.offset + (w.record.kind == version_kind::need ? 0 : 8);
    version_hash_fix f{w, at, {}, {}};
    file.write(f.bytes, 4, w.right);
    file.write(f.original, 4, w.record.hash);
    return f;
}

} // namespace elfhash::cli
