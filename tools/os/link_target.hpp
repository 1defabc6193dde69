// SPDX-License-Identifier: MIT
// What a symbolic link holds: the file a name the command was given, or a
// walk found, stands for, so that a report can say both.
#ifndef ELFHASH_TOOLS_OS_LINK_TARGET_HPP
#define ELFHASH_TOOLS_OS_LINK_TARGET_HPP

#include <string>

namespace elfhash::cli {

// What the link `name` holds, relative to the directory of descriptor
// `directory` (AT_FDCWD: the working directory); empty if it is no link, or
// cannot be read.
std::string link_target(int directory, const std::string &name);

} // namespace elfhash::cli

#endif
