// SPDX-License-Identifier: MIT
#include "output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace elfcheck {

namespace {

// Text enters stdio's buffer only after the calling thread's checks have passed. They form a chain
// from current_check outwards: a new output_check becomes its head, and its destructor puts the
// previous one back, so they must end in reverse order, on the thread that made them.
[[noreturn]] void fail(int error)
{
    throw write_error(std::string("standard output: ") + std::strerror(error));
}

thread_local const output_check *current_check = nullptr;

} // namespace

output_check::output_check(std::function<void()> check)
    : check_(std::move(check)), outer_(current_check)
{
    current_check = this;
}

output_check::~output_check()
{
    current_check = outer_;
}

void print(std::string_view text)
{
    // Innermost first; one that throws leaves before fwrite, so none of this text is buffered.
    for (const output_check *c = current_check; c; c = c->outer_)
        c->check_();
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

} // namespace elfcheck
