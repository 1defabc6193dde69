// SPDX-License-Identifier: MIT
#include "standard_output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace elfhash::cli {

namespace {

// A stream that failed at an earlier write may say so only at a later one,
// whose errno is no longer that failure's.
[[noreturn]] void fail(int error)
{
    if (error == 0)
        error = EIO;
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

bool output_is_read_as_it_comes()
{
    // Descriptor 1 is examined once and the answer kept; if fstat fails, it is true.
    static const bool read = [] {
        struct stat st;
        if (::fstat(1, &st) != 0)
            return true;
        return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || ::isatty(1) != 0;
    }();
    return read;
}

void flush_output()
{
    // The stream's error flag outlasts the write that set it, so an earlier failure counts even if
    // this flush succeeds.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        fail(errno);
}

} // namespace elfhash::cli
