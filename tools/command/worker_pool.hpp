// SPDX-License-Identifier: MIT
// The workers of a run: threads that each run the same loop, which takes
// its own work, the calling thread one of them, so that no thread hands
// work out and waits for takers.
#ifndef ELFHASH_TOOLS_COMMAND_WORKER_POOL_HPP
#define ELFHASH_TOOLS_COMMAND_WORKER_POOL_HPP

#include <cstddef>
#include <functional>

namespace elfhash::cli {

// Runs loop on up to `most` threads at once, the caller's among them (on
// fewer where no more can be had), and returns once each has returned.
// loop must not throw; throws std::bad_alloc, after the threads started
// have returned, if memory runs out before they all start.
void run_workers(std::size_t most, const std::function<void()> &loop);

} // namespace elfhash::cli

#endif
