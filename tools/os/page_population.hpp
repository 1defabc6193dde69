// SPDX-License-Identifier: MIT
// The pages of a region that a check is about to read, mapped before its
// threads read it.  A table's threads read names all over its string table,
// and faults of several threads on one mapping wait for each other on its
// page-table locks: mapped first, by one thread, no thread waits.
#ifndef ELFHASH_TOOLS_OS_PAGE_POPULATION_HPP
#define ELFHASH_TOOLS_OS_PAGE_POPULATION_HPP

#include <cstddef>

namespace elfhash::cli {

// Maps the pages of [start, start + size), a region of a file's mapping,
// as reads of them would, by reading them.
void populate_pages(const void *start, std::size_t size) noexcept;

} // namespace elfhash::cli

#endif
