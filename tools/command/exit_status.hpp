// SPDX-License-Identifier: MIT
// The command's exit statuses; with several files the worst one wins.
#ifndef ELFHASH_TOOLS_COMMAND_EXIT_STATUS_HPP
#define ELFHASH_TOOLS_COMMAND_EXIT_STATUS_HPP

namespace elfhash::cli {

constexpr int sound = 0, unreachable = 1, unusable = 2;

} // namespace elfhash::cli

#endif
