// SPDX-License-Identifier: MIT
#include "helper_threads.hpp"

#include <algorithm>
#include <mutex>
#include <pthread.h>

namespace elfhash::cli {

class helper_pool {
public:
    // Never destroyed: the helpers wait on it until the process ends.
    static helper_pool &the()
    {
        static helper_pool &pool = *new helper_pool;
        return pool;
    }

    // The caller makes them all, each in one call of the system's: a
    // helper that made the next as it started made the last wait for the
    // start of each before it, which on a busy machine was longer than the
    // work of a large table.  pthread_create takes the pool as it is, where
    // std::thread would allocate a state for each helper.  A thread the
    // system does not give is a helper fewer, and those after it too: the
    // work is done by those there are.
    void start(std::size_t count)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (; made_ < count; ++made_) {
            pthread_t thread;
            if (pthread_create(&thread, nullptr, &helper_pool::serve, this) != 0)
                return;
            pthread_detach(thread);
        }
    }

    void post(helper_team &t)
    {
        std::size_t runs;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            runs = t.wanted_ = std::min(t.wanted_, made_);
            if (runs == 0)
                return;
            (last_ ? last_->next_ : first_) = &t;
            last_ = &t;
        }
        for (std::size_t k = 0; k < runs; ++k)
            work_.notify_one();
    }

    void wait(helper_team &t) noexcept
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (t.wanted_ != 0) {
            t.wanted_ = 0;
            unlink(t);
        }
        t.ended_.wait(lock, [&] { return t.running_ == 0; });
    }

private:
    static void *serve(void *pool) noexcept
    {
        static_cast<helper_pool *>(pool)->serve();
        return nullptr;
    }

    void serve() noexcept
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return first_ != nullptr; });
            helper_team &t = *first_;
            if (--t.wanted_ == 0)
                unlink(t);
            ++t.running_;
            lock.unlock();
            std::exception_ptr error;
            try {
                t.job_();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error && !t.error_)
                t.error_ = error;
            if (--t.running_ == 0)
                t.ended_.notify_all();
        }
    }

    void unlink(helper_team &t)
    {
        helper_team *before = nullptr;
        for (helper_team *at = first_; at != &t; at = at->next_)
            before = at;
        (before ? before->next_ : first_) = t.next_;
        if (last_ == &t)
            last_ = before;
        t.next_ = nullptr;
    }

    std::mutex mutex_;
    std::condition_variable work_;
    helper_team *first_ = nullptr, *last_ = nullptr; // the teams with runs to take
    std::size_t made_ = 0;
};

void start_helpers(std::size_t count)
{
    helper_pool::the().start(count);
}

// A team of none, as most tables' checks have, is not posted: the pool's
// lock is shared by every file checked at once.
helper_team::helper_team(std::size_t most, const std::function<void()> &job)
    : job_(job), wanted_(most), posted_(most != 0)
{
    if (posted_)
        helper_pool::the().post(*this);
}

void helper_team::wait() noexcept
{
    if (posted_)
        helper_pool::the().wait(*this);
}

void helper_team::join()
{
    wait();
    if (error_)
        std::rethrow_exception(error_);
}

} // namespace elfhash::cli
