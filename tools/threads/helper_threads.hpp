// SPDX-License-Identifier: MIT
// The threads that help the checks of a run, made once and kept until the
// process ends: each table's sweep hands its work to those that are free,
// where making threads of its own for each table would cost more than the
// work they then shared, all of it before the first name was hashed.
// The files checked at once share them, each team taking the helpers free
// when it is made, or free before it is done; a team given none does all
// its work on the thread that made it.
#ifndef ELFHASH_TOOLS_THREADS_HELPER_THREADS_HPP
#define ELFHASH_TOOLS_THREADS_HELPER_THREADS_HPP

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>

namespace elfhash::cli {

// Makes helpers until there are `count` of them, or the system gives no
// more; those made before are kept, and count.
void start_helpers(std::size_t count);

// job() run once by each of up to `most` helpers, those that are free
// before the team is waited for.  Nothing here allocates.
class helper_team {
public:
    helper_team(std::size_t most, const std::function<void()> &job);
    helper_team(const helper_team &) = delete;
    helper_team &operator=(const helper_team &) = delete;
    // Waits, however the caller leaves.
    ~helper_team() { wait(); }
    // Waits for the helpers that took the job: the others never will.
    // Throws the first error of the job's runs.
    void join();

private:
    friend class helper_pool;
    void wait() noexcept;

    const std::function<void()> &job_;
    std::size_t wanted_;      // runs not taken yet
    const bool posted_;       // to the pool: a team of none is not
    std::size_t running_ = 0; // runs taken, not ended
    helper_team *next_ = nullptr;
    std::exception_ptr error_;
    std::condition_variable ended_;
};

} // namespace elfhash::cli

#endif
