// SPDX-License-Identifier: MIT
// The files of a run, taken by its workers in turn: each lists the next
// one under a lock, and takes its place in the output before the next
// worker lists, so that the places are in the files' order.
#ifndef ELFHASH_TOOLS_COMMAND_FILE_QUEUE_HPP
#define ELFHASH_TOOLS_COMMAND_FILE_QUEUE_HPP

#include "file_list.hpp"

#include <mutex>

namespace elfhash::cli {

class file_queue {
public:
    explicit file_queue(file_list &files) : files_(files) {}

    // The next file; false after the last.  then() runs before the next
    // file is given, so that what it does (taking the file's place in the
    // output) is done in the files' order.  Throws what listing threw.
    template <class Then>
    bool next(listed_file &file, Then then)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!files_.next(file))
            return false;
        then();
        return true;
    }

private:
    file_list &files_;
    std::mutex mutex_;
};

} // namespace elfhash::cli

#endif
