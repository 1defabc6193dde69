// SPDX-License-Identifier: MIT
// The processors this process may run on, as its affinity mask has them
// (taskset, cgroups): the most threads worth running at once; and how a run
// shares them out among the files it checks at once.
#ifndef ELFHASH_TOOLS_THREADS_PROCESSORS_HPP
#define ELFHASH_TOOLS_THREADS_PROCESSORS_HPP

#include <cstddef>

namespace elfhash::cli {

// At least 1; asked of the system once.
std::size_t usable_processors();

// The threads of a run's checks: the files checked at once, and the most
// threads one table's check may take, the processors shared out among
// them.  Both at least 1; by default, one file on one thread.
struct thread_share {
    std::size_t files_at_once = 1;
    std::size_t per_table = 1;
};

// The usable processors shared out among `files_at_once` files.
thread_share share_processors(std::size_t files_at_once);

} // namespace elfhash::cli

#endif
