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

} // namespace elfhash::cli
