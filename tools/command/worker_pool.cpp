// SPDX-License-Identifier: MIT
#include "worker_pool.hpp"

#include <system_error>
#include <thread>
#include <vector>

namespace elfhash::cli {

namespace {

// Joins the threads started, however the caller leaves.
struct joined {
    std::vector<std::thread> threads;
    ~joined()
    {
        for (std::thread &t : threads)
            t.join();
    }
};

} // namespace

void run_workers(std::size_t most, const std::function<void()> &loop)
{
    joined others;
    others.threads.reserve(most > 1 ? most - 1 : 0);
    for (std::size_t k = 1; k < most; ++k) {
        try {
            others.threads.emplace_back(loop);
        } catch (const std::system_error &) { // those there are do more
            break;
        }
    }
    loop();
}

} // namespace elfhash::cli
