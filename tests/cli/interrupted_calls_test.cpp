// SPDX-License-Identifier: MIT
// retry_interrupted: a call made again while it fails with EINTR, and
// only then; its result and errno passed on as it left them.
#include "interrupted_calls.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using elfhash::cli::retry_interrupted;

TEST(RetryInterrupted, CallsAgainOnlyWhileInterrupted)
{
    struct row {
        int interruptions; // failures with EINTR before the last call
        long result;       // of the last call
        int error;         // errno the last call leaves
    };
    const row rows[] = {
        {0, 7, 0},       // done at once
        {3, 7, 0},       // done after three interruptions
        {0, 0, 0},       // an end of file is no failure
        {2, -1, EAGAIN}, // another failure ends the retries
        {1, -1, EIO},
    };
    for (const row &r : rows) {
        int calls = 0;
        errno = 0;
        const long got = retry_interrupted([&] {
            ++calls;
            errno = calls <= r.interruptions ? EINTR : r.error;
            return calls <= r.interruptions ? -1L : r.result;
        });
        const int error = errno;
        EXPECT_EQ(got, r.result) << r.interruptions << " interruptions";
        EXPECT_EQ(error, r.error) << r.interruptions << " interruptions";
        EXPECT_EQ(calls, r.interruptions + 1) << r.interruptions << " interruptions";
    }
}

} // namespace
