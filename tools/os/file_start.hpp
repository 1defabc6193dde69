// SPDX-License-Identifier: MIT
// The first bytes of a path, if it names a regular file: enough to tell
// what kind of file it is without waiting on a pipe or a device.
#ifndef ELFHASH_TOOLS_OS_FILE_START_HPP
#define ELFHASH_TOOLS_OS_FILE_START_HPP

#include <cstddef>
#include <optional>
#include <string>

namespace elfhash::cli {

// Up to n bytes from the start of the regular file at path (a symbolic
// link followed); nothing if the path names no regular file that can be
// opened and read.
std::optional<std::string> regular_file_start(const std::string &path, std::size_t n);

} // namespace elfhash::cli

#endif
