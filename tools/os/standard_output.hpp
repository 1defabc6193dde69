// SPDX-License-Identifier: MIT
// Standard output, whose failure (a full disk, a closed descriptor) is an
// error the command reports like any other, not a silent loss.
#ifndef ELFHASH_TOOLS_OS_STANDARD_OUTPUT_HPP
#define ELFHASH_TOOLS_OS_STANDARD_OUTPUT_HPP

#include <stdexcept>
#include <string_view>

namespace elfhash::cli {

struct write_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes text to standard output; throws write_error once a write failed.
void print(std::string_view text);
void print_line(std::string_view line);

// Writes out what is buffered; throws write_error if it cannot.
void flush_output();

// Whether standard output is read as it comes: a terminal, a pipe or a
// socket, not a file or a device like /dev/null, which lose nothing by
// waiting for a full buffer.
bool output_is_read_as_it_comes();

} // namespace elfhash::cli

#endif
