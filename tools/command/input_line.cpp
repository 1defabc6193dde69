// SPDX-License-Identifier: MIT
#include "input_line.hpp"

#include "input_error.hpp"

#include <cerrno>
#include <cstring>
#include <string>

namespace elfhash::cli {

namespace {

void require_readable()
{
    if (std::ferror(stdin))
        throw input_error(std::string("standard input: ") + std::strerror(errno));
}

} // namespace

bool input_line::start()
{
    kept_.clear();
    length_ = 0;
    ended_ = false;
    // One byte is read ahead, and left for byte() to take, to tell an empty line from the end of
    // the input.
    held_ = raw();
    if (held_ == EOF) {
        held_ = none;
        require_readable();
        return false;
    }
    return true;
}

void input_line::finish()
{
    // A zero byte ends the hash but not the line: of "ab\0cd", "cd" is read here and length()
    // becomes 5.
    while (byte() != end_of_line)
        ;
    require_readable();
}

} // namespace elfhash::cli
