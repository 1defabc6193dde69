// SPDX-License-Identifier: MIT
#include "processors.hpp"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace elfhash::cli {

namespace {

std::size_t count_processors()
{
    // One system call, where hardware_concurrency() reads a file of /sys
    // and counts processors the process may not be given.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<std::size_t>(std::max(CPU_COUNT(&set), 1));
    return std::max(std::thread::hardware_concurrency(), 1u);
}

} // namespace

std::size_t usable_processors()
{
    static const std::size_t count = count_processors();
    return count;
}

thread_share share_processors(std::size_t files_at_once)
{
    const std::size_t files = std::max<std::size_t>(files_at_once, 1);
    return {files, std::max<std::size_t>(usable_processors() / files, 1)};
}

} // namespace elfhash::cli
