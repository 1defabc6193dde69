// SPDX-License-Identifier: MIT
// A run of --check, --lookup or --fix over the files the command line names.
#ifndef ELFHASH_TOOLS_COMMAND_RUN_HPP
#define ELFHASH_TOOLS_COMMAND_RUN_HPP

#include "exit_status.hpp"
#include "options.hpp"

namespace elfhash::cli {

// The most files examined at once, each by a worker thread.
constexpr int most_workers = 4;

// Examines the files in parallel and reports them in order; the text ends
// with a summary when more than one file was examined, JSON always.
// Returns the exit status; throws write_error if the output cannot be
// written.
exit_status run_files(const options &o);

} // namespace elfhash::cli

#endif
