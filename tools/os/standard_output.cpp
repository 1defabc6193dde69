// SPDX-License-Identifier: MIT
#include "standard_output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace elfhash::cli {

namespace {

[[noreturn]] void fail(int error)
{
    throw write_error(std::string("standard output: ") + std::strerror(error));
}

} // namespace

void print(std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        fail(errno);
}

void print_line(std::string_view line)
{
    print(line);
    if (std::putc('\n', stdout) == EOF)
        fail(errno);
}

void flush_output()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        fail(errno);
}

} // namespace elfhash::cli
