// SPDX-License-Identifier: MIT
// A system call that a signal interrupts before it does anything fails
// with EINTR, and is to be made again: a handler that returns lets the call
// it interrupted go on as if it had not run.  One helper for every such
// call of the command, so that none is left to report "Interrupted system
// call" where the others retry.
#ifndef ELFHASH_TOOLS_OS_INTERRUPTED_CALLS_HPP
#define ELFHASH_TOOLS_OS_INTERRUPTED_CALLS_HPP

#include <cerrno>

namespace elfhash::cli {

// call() again while it fails with EINTR; what it returns otherwise, with
// errno as it left it.
template <typename Call>
auto retry_interrupted(Call call) -> decltype(call())
{
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR))
            return result;
    }
}

} // namespace elfhash::cli

#endif
