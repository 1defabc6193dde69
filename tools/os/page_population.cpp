// SPDX-License-Identifier: MIT
#include "page_population.hpp"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace elfhash::cli {

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22 // Linux 5.14's value, for older headers
#endif

void populate_pages(const void *start, std::size_t size) noexcept
{
    if (size == 0)
        return;
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(start) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(start) + size;
    // Its failure is a fault later, where a read of a truncated file is
    // caught as any other.
    (void)::madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_READ);
}

} // namespace elfhash::cli
