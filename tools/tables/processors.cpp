// SPDX-License-Identifier: MIT
#include "processors.hpp"

#include <algorithm>
#include <atomic>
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

std::atomic<std::size_t> files_at_once{1};

} // namespace

std::size_t usable_processors()
{
    static const std::size_t count = count_processors();
    return count;
}

std::size_t threads_per_table()
{
    return std::max<std::size_t>(usable_processors() / files_at_once.load(), 1);
}

std::size_t files_at_a_time()
{
    return files_at_once.load();
}

void share_processors(std::size_t files_at_a_time)
{
    files_at_once.store(std::max<std::size_t>(files_at_a_time, 1));
}

} // namespace elfhash::cli
