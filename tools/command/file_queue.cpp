// SPDX-License-Identifier: MIT
#include "file_queue.hpp"

#include "brief_lock.hpp"

#include <utility>

namespace elfhash::cli {

void file_queue::list() noexcept
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock = lock_briefly(mutex_);
            taken_.wait(lock, [this] { return queue_.size() < room || stopped_; });
            if (stopped_)
                break;
        }
        // Only this thread reads the list: it is listed unlocked.
        listed_file file;
        bool more;
        std::exception_ptr error;
        try {
            more = files_.next(file);
        } catch (...) {
            more = false;
            error = std::current_exception();
        }
        std::unique_lock<std::mutex> lock = lock_briefly(mutex_);
        // A failed listing ends the queue as the last file does: next() rethrows error_ only once
        // the files queued before it are given out.
        if (!more) {
            error_ = error;
            break;
        }
        const bool was_empty = queue_.empty();
        try {
            queue_.push_back(std::move(file));
        } catch (...) {
            error_ = std::current_exception();
            break;
        }
        // Workers sleep only on an empty queue, so just the push that ends this wakes them, and
        // wakes all, since the pushes after it stay silent.
        if (was_empty)
            listed_.notify_all();
    }
    // Each break has released the loop's lock, so taking it again cannot deadlock. Without done_,
    // workers at an empty queue would sleep forever.
    std::unique_lock<std::mutex> lock = lock_briefly(mutex_);
    done_ = true;
    listed_.notify_all();
}

void file_queue::stop() noexcept
{
    std::unique_lock<std::mutex> lock = lock_briefly(mutex_);
    stopped_ = true;
    taken_.notify_all();
}

} // namespace elfhash::cli
