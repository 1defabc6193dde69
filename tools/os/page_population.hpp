// SPDX-License-Identifier: MIT
// The pages of a region that a check is about to read, mapped in one call
// rather than a fault at a time.  A table's threads read names all over its
// string table, and faults of several threads on one mapping wait for each
// other on its page-table locks: mapped first, the pages cost one pass of
// the kernel over the page cache, and no thread waits.
#ifndef ELFHASH_TOOLS_OS_PAGE_POPULATION_HPP
#define ELFHASH_TOOLS_OS_PAGE_POPULATION_HPP

#include <cstddef>

namespace elfhash::cli {

// A hint: maps the pages of [start, start + size) for reading, as reads of
// them would.  Where the kernel cannot (before Linux 5.14, or bytes that
// are not a mapping's), nothing is done and the reads fault as before.
void populate_pages(const void *start, std::size_t size) noexcept;

} // namespace elfhash::cli

#endif
