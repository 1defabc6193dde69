// SPDX-License-Identifier: MIT
// The processors this process may run on, as its affinity mask has them
// (taskset, cgroups): the most threads worth running at once.
#ifndef ELFHASH_TOOLS_TABLES_PROCESSORS_HPP
#define ELFHASH_TOOLS_TABLES_PROCESSORS_HPP

#include <cstddef>

namespace elfhash::cli {

// At least 1; asked of the system once.
std::size_t usable_processors();

} // namespace elfhash::cli

#endif
