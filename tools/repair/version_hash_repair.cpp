// SPDX-License-Identifier: MIT
#include "version_hash_repair.hpp"

#include <algorithm>

namespace elfhash::cli {

namespace {

// Whether the needed file says the need's name is the right one, and
// otherwise why not.
std::optional<version_refusal> decide(const wrong_version_hash &w, const needed_files *needed,
                                      std::string &witness)
{
    using reason = version_refusal::reason;
    if (w.record.kind != version_kind::need)
        return version_refusal{reason::definition, {}};
    if (!needed)
        return version_refusal{reason::not_found, {}};
    const needed_definitions &d = needed->of(w.record.file);
    witness = d.path;
    switch (d.what) {
    case needed_definitions::state::found: break;
    case needed_definitions::state::relative_path:
        return version_refusal{reason::relative_path, {}};
    case needed_definitions::state::not_found: return version_refusal{reason::not_found, {}};
    case needed_definitions::state::unreadable:
        return version_refusal{reason::unreadable, d.problem};
    }
    // The loader meets a need with a definition of its hash and its name.
    const bool named = std::any_of(d.versions.begin(), d.versions.end(), [&](const auto &v) {
        return v.name == w.record.name && v.hash == w.right;
    });
    auto of_hash = std::find_if(d.versions.begin(), d.versions.end(),
                                [&](const auto &v) { return v.hash == w.record.hash; });
    if (of_hash != d.versions.end())
        return version_refusal{named ? reason::both : reason::name_wrong, of_hash->name};
    if (!named)
        return version_refusal{reason::neither, {}};
    return std::nullopt;
}

} // namespace

version_hash_fix fix_of(const elf_file &file, const wrong_version_hash &w,
                        const needed_files *needed)
{
    // vd_hash is at 8 in an Elfxx_Verdef (after vd_version, vd_flags,
    // vd_ndx and vd_cnt), vna_hash at 0 in an Elfxx_Vernaux, in both
    // classes.
    const std::uint64_t at = w.record.offset + (w.record.kind == version_kind::need ? 0 : 8);
    version_hash_fix f{w, at, {}, {}, {}, {}};
    file.write(f.bytes, 4, w.right);
    file.write(f.original, 4, w.record.hash);
    f.refusal = decide(w, needed, f.witness);
    return f;
}

} // namespace elfhash::cli
