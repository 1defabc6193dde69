// SPDX-License-Identifier: MIT
// The command's exit statuses; with several files the worst one wins.
// fixed_then_failed: --fix replaced a file, and a step after that failed
// (its report could not be written, or its directory flushed): the file is
// fixed, not as it was, as unusable would say.
#ifndef ELFHASH_TOOLS_COMMAND_EXIT_STATUS_HPP
#define ELFHASH_TOOLS_COMMAND_EXIT_STATUS_HPP

namespace elfhash::cli {

constexpr int sound = 0, unreachable = 1, unusable = 2, fixed_then_failed = 3;

} // namespace elfhash::cli

#endif
