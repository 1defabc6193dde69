// SPDX-License-Identifier: MIT
// What --fix does with one table, as data: nothing, for a sound table; a
// table a loader uses that misses symbols, rebuilt in its own bytes, with
// what that changed; one that cannot be rebuilt there, and why; and one no
// loader uses (a section's other copy of the loader's table), left alone.
#ifndef ELFHASH_TOOLS_LOADER_TABLE_FIX_HPP
#define ELFHASH_TOOLS_LOADER_TABLE_FIX_HPP

#include "hash_table.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace elfhash::cli {

struct table_fix {
    enum class outcome : unsigned char {
        already_sound, // nothing to fix
        fixed,         // rebuilt
        refused,       // misses symbols, and cannot be rebuilt in its bytes
        left_alone,    // misses symbols, but no loader uses it
    };
    outcome what = outcome::already_sound;
    table_report before; // the table's check, as --check makes it
    // Of a table rebuilt, as the check of the rebuilt file finds it: the
    // symbols unreachable before that it finds now, those it misses still,
    // and the bytes that differ from the table's own.
    std::size_t made_reachable = 0;
    std::size_t still_unreachable = 0;
    std::uint64_t bytes_changed = 0;
    std::optional<rebuild_refusal> refusal; // why a table is refused
};

} // namespace elfhash::cli

#endif
