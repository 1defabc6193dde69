// SPDX-License-Identifier: MIT
#include "worker_pool.hpp"

#include <system_error>

namespace elfhash::cli {

worker_pool::~worker_pool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    waiting_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

void worker_pool::submit(std::function<void()> job)
{
    if (most_ == 0) {
        job();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        if (jobs_.size() <= idle_ || threads_.size() == most_) {
            waiting_.notify_one();
            return;
        }
        try {
            threads_.emplace_back([this] { work(); });
            return;
        } catch (const std::system_error &) {
            if (!threads_.empty()) // those there are will get to it
                return;
            job = std::move(jobs_.back());
            jobs_.pop_back();
        }
    }
    job();
}

void worker_pool::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        waiting_.wait(lock, [this] { return !jobs_.empty() || ending_; });
        --idle_;
        if (jobs_.empty())
            return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace elfhash::cli
