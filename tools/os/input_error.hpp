// SPDX-License-Identifier: MIT
// Input that cannot be read: a file that is missing, a directory, unreadable,
// too large a stream, a closed standard input, or a file another process
// changed while it was read.  Its contents play no part: what is wrong with
// the bytes of a file that could be read is an elf_error.
#ifndef ELFHASH_TOOLS_OS_INPUT_ERROR_HPP
#define ELFHASH_TOOLS_OS_INPUT_ERROR_HPP

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace elfhash::cli {

struct input_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// No file of that name.
struct missing_error : input_error {
    missing_error() : input_error(std::strerror(ENOENT)) {}
};

// A directory where a file was wanted.
struct directory_error : input_error {
    directory_error() : input_error(std::strerror(EISDIR)) {}
};

// The file changed while it was read: what was read of it is not the file.
struct changed_error : input_error {
    changed_error() : input_error("changed while it was being read") {}
};

} // namespace elfhash::cli

#endif
