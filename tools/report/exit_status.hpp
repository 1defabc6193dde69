// SPDX-License-Identifier: MIT
// The command's exit statuses; with several files the worst one wins.
// fixed_then_failed: --fix replaced a file, and a step after that failed
// (its report could not be written, or its directory flushed): the file is
// fixed, not as it was, as unusable would say.
// A type of their own, ordered from best to worst, so that a status is
// never taken for one of run_totals' counters of the same names; its home
// is beside run_totals, which carries the run's worst to the summary.
#ifndef ELFHASH_TOOLS_REPORT_EXIT_STATUS_HPP
#define ELFHASH_TOOLS_REPORT_EXIT_STATUS_HPP

#include "table_id.hpp"

namespace elfhash::cli {

enum class exit_status : unsigned char {
    sound = 0,
    unreachable = 1,
    unusable = 2,
    fixed_then_failed = 3,
};

// The status a table that no loader can walk gives its file: the file is
// unusable when it is the table the system's loader searches, whose walks
// would fault, or a table of a file with no dynamic segment, whose section
// headers are all there is; a table other loaders use is one that misses
// symbols; one no loader uses has no say.
inline exit_status unwalkable_status(const table_id &id)
{
    if (id.glibc_searches || (!id.dynamic && id.loaders_use))
        return exit_status::unusable;
    return id.loaders_use ? exit_status::unreachable : exit_status::sound;
}

} // namespace elfhash::cli

#endif
