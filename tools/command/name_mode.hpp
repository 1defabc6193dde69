// SPDX-License-Identifier: MIT
// Name mode: the hash of each name given, or of each line of standard
// input, printed as it is read.
#ifndef ELFHASH_TOOLS_COMMAND_NAME_MODE_HPP
#define ELFHASH_TOOLS_COMMAND_NAME_MODE_HPP

#include "exit_status.hpp"
#include "options.hpp"

namespace elfhash::cli {

// Returns the exit status; throws input_error if standard input cannot be
// read, write_error if standard output cannot be written.
exit_status hash_names(const options &o);

} // namespace elfhash::cli

#endif
