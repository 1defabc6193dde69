// SPDX-License-Identifier: MIT
// Descriptors 0, 1 and 2 that the command was started without.  Left
// closed, the first file it opens would get one of their numbers and be
// taken for standard input (read twice by "elfhash --check FILE -"), or
// be written to as standard output.
#ifndef ELFHASH_TOOLS_OS_STANDARD_DESCRIPTORS_HPP
#define ELFHASH_TOOLS_OS_STANDARD_DESCRIPTORS_HPP

namespace elfhash::cli {

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed, the
// wrong way round (0 for writing, 1 and 2 for reading) so that using it
// still fails with EBADF; remembers whether 0 was closed.  Call it before
// anything opens a file.  Throws input_error if /dev/null cannot be opened.
void open_closed_standard_descriptors();

// Whether descriptor 0 was closed: standard input is then an error,
// EBADF, wherever it is asked for.
bool standard_input_closed();

} // namespace elfhash::cli

#endif
