// SPDX-License-Identifier: MIT
// The processors this process may run on, as its affinity mask has them
// (taskset, cgroups): the most threads worth running at once.
#ifndef ELFHASH_TOOLS_TABLES_PROCESSORS_HPP
#define ELFHASH_TOOLS_TABLES_PROCESSORS_HPP

#include <cstddef>

namespace elfhash::cli {

// At least 1; asked of the system once.
std::size_t usable_processors();

// The most threads one table's check may run at once: all the processors,
// unless the run checks several files at a time and shares them out.
std::size_t threads_per_table();
void share_processors(std::size_t files_at_a_time);
std::size_t files_at_a_time();

} // namespace elfhash::cli

#endif
