// SPDX-License-Identifier: MIT
// Standard output, whose failure (a full disk, a closed descriptor) is an
// error the command reports like any other, not a silent loss.
#ifndef ELFHASH_TOOLS_OUTPUT_HPP
#define ELFHASH_TOOLS_OUTPUT_HPP

#include <functional>
#include <stdexcept>
#include <string_view>

namespace elfcheck {

struct write_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes text to standard output; throws write_error once a write failed.
void print(std::string_view text);
void print_line(std::string_view line);

// Writes out what is buffered; throws write_error if it cannot.
void flush_output();

// While one lives, print() and print_line() on its thread call check
// before they write, and write nothing if it throws: so that a report is
// printed only of a file that is still what was read.
class output_check {
public:
    explicit output_check(std::function<void()> check);
    ~output_check();
    output_check(const output_check &) = delete;
    output_check &operator=(const output_check &) = delete;

private:
    std::function<void()> check_;
    const output_check *outer_;
    friend void print(std::string_view text);
};

} // namespace elfcheck

#endif
