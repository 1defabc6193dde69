// SPDX-License-Identifier: MIT
// The files of a run, listed ahead of the workers that examine them by a
// thread of its own.  Listing examines each name (a stat, and a walk's
// directories opened and read): done by the workers in turn under one lock,
// each would wait for the others' system calls, asleep, and be woken.
#ifndef ELFHASH_TOOLS_COMMAND_FILE_QUEUE_HPP
#define ELFHASH_TOOLS_COMMAND_FILE_QUEUE_HPP

#include "brief_lock.hpp"
#include "file_list.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>

namespace elfhash::cli {

class file_queue {
public:
    // ahead: whether list() runs on a thread of its own; else each next()
    // lists the file it gives.
    file_queue(file_list &files, bool ahead) : files_(files), ahead_(ahead) {}

    // Lists the files until the last, or until stop().
    void list() noexcept;
    // No more files are wanted: list() ends.
    void stop() noexcept;

    // The next file, waited for; false after the last.  then() runs before
    // the next file is given, so that what it does (taking the file's place
    // in the output) is done in the files' order.  Throws what listing threw.
    template <class Then>
    bool next(listed_file &file, Then then)
    {
        std::unique_lock<std::mutex> lock = lock_briefly(mutex_);
        if (!ahead_) {
            if (!files_.next(file))
                return false;
            then();
            return true;
        }
        listed_.wait(lock, [this] { return !queue_.empty() || done_; });
        if (queue_.empty()) {
            if (error_)
                std::rethrow_exception(error_);
            return false;
        }
        file = std::move(queue_.front());
        queue_.pop_front();
        // The lister is woken once half the room is free, not for each file.
        if (queue_.size() == room / 2)
            taken_.notify_one();
        then();
        return true;
    }

private:
    static constexpr std::size_t room = 64;

    file_list &files_;
    const bool ahead_;
    std::mutex mutex_;
    std::condition_variable listed_, taken_;
    std::deque<listed_file> queue_;
    bool done_ = false, stopped_ = false;
    std::exception_ptr error_;
};

} // namespace elfhash::cli

#endif
