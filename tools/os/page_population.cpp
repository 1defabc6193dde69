// SPDX-License-Identifier: MIT
#include "page_population.hpp"

#include <cstdint>

namespace elfhash::cli {

void populate_pages(const void *start, std::size_t size) noexcept
{
    if (size == 0)
        return;
    // A read of each 64 KiB window: a fault maps the pages of its window
    // that the page cache holds (Linux's fault-around, 64 KiB unless set
    // otherwise), a pass over them that costs less than MADV_POPULATE_READ,
    // which walks them page by page.  A page left unmapped is a fault later, as without
    // this; a read past a truncated file's end is answered as any other.
    constexpr std::uintptr_t window = 64 * 1024;
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t end = first + size;
    for (std::uintptr_t at = first & ~(window - 1); at < end; at += window)
        (void)*reinterpret_cast<const volatile unsigned char *>(at < first ? first : at);
}

} // namespace elfhash::cli
