// SPDX-License-Identifier: MIT
// A run of --check or --lookup over the files the command line names.
#ifndef ELFHASH_TOOLS_RUN_HPP
#define ELFHASH_TOOLS_RUN_HPP

#include "options.hpp"

namespace elfcheck {

// Checks the files in parallel, reports them in order, and, when more than
// one file was checked, ends with a summary.  Returns the exit status;
// throws write_error if the output cannot be written.
int check_files(const options &o);

} // namespace elfcheck

#endif
