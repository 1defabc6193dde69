// SPDX-License-Identifier: MIT
// Threads that run jobs in the order they are given, started as jobs wait
// for one, up to a limit: a run of many files starts no more than the
// limit, however many files there are.  With a limit of 0 the caller runs
// each job as it is given.
#ifndef ELFHASH_TOOLS_COMMAND_WORKER_POOL_HPP
#define ELFHASH_TOOLS_COMMAND_WORKER_POOL_HPP

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace elfhash::cli {

class worker_pool {
public:
    explicit worker_pool(std::size_t most) : most_(most) {}
    // Runs the jobs still waiting, then ends the threads.
    ~worker_pool();
    worker_pool(const worker_pool &) = delete;
    worker_pool &operator=(const worker_pool &) = delete;

    // The job must not throw.  When no thread can be had, the caller runs it.
    void submit(std::function<void()> job);

private:
    void work();

    std::size_t most_;
    std::mutex mutex_;
    std::condition_variable waiting_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool ending_ = false;
};

} // namespace elfhash::cli

#endif
