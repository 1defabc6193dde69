// SPDX-License-Identifier: MIT
// The command's exit statuses; with several files the worst one wins.
// fixed_then_failed: --fix replaced a file, and a step after that failed
// (its report could not be written, or its directory flushed): the file is
// fixed, not as it was, as unusable would say.
#ifndef ELFHASH_TOOLS_COMMAND_EXIT_STATUS_HPP
#define ELFHASH_TOOLS_COMMAND_EXIT_STATUS_HPP

#include "table_id.hpp"

namespace elfhash::cli {

constexpr int sound = 0, unreachable = 1, unusable = 2, fixed_then_failed = 3;

// The status a table that no loader can walk gives its file: the file is
// unusable when it is the table the system's loader searches, whose walks
// would fault, or a table of a file with no dynamic segment, whose section
// headers are all there is; a table other loaders use is one that misses
// symbols; one no loader uses has no say.
inline int unwalkable_status(const table_id &id)
{
    if (id.glibc_searches || (!id.dynamic && id.loaders_use))
        return unusable;
    return id.loaders_use ? unreachable : sound;
}

} // namespace elfhash::cli

#endif
