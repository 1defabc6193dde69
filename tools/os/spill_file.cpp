// SPDX-License-Identifier: MIT
#include "spill_file.hpp"

#include "interrupted_calls.hpp"
#include "standard_output.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace elfhash::cli {

namespace {

// Callers pass errno as an argument, so its value is taken before building the message can change
// it.
[[noreturn]] void fail(const char *what, int error)
{
    throw write_error(std::string(what) + ": " + std::strerror(error));
}

const char *temporary_directory()
{
    const char *dir = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    return dir && *dir ? dir : "/tmp";
}

} // namespace

spill_file::spill_file()
{
    const char *dir = temporary_directory();
    fd_ = ::open(dir, O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // A file system without O_TMPFILE: a named file, unlinked at once.
        std::string path = std::string(dir) + "/elfhash-XXXXXX";
        // mkostemp writes the name it chose over the X's in path, which is the name unlink then
        // needs.
        fd_ = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd_ < 0)
            fail("cannot keep the reports of later files in a temporary file", errno);
        ::unlink(path.c_str());
    }
}

spill_file::~spill_file()
{
    ::close(fd_);
}

void spill_file::append(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = retry_interrupted([&] { return ::write(fd_, bytes.data(), bytes.size()); });
        if (n < 0)
            fail("cannot keep the reports of later files in a temporary file", errno);
        // A write may take only part: of 100 bytes with 60 written, the last 40 go round again.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void spill_file::replay(const std::function<void(std::string_view)> &each)
{
    char piece[64 * 1024];
    for (off_t at = 0;;) {
        // pread leaves the descriptor's own offset alone, so an append after a replay still lands
        // at the end.
        ssize_t n = retry_interrupted([&] { return ::pread(fd_, piece, sizeof piece, at); });
        if (n < 0)
            fail("cannot read back the reports kept in a temporary file", errno);
        if (n == 0)
            return;
        // The view points into piece, which the next read overwrites: each must copy what it
        // keeps.
        each({piece, static_cast<std::size_t>(n)});
        at += n;
    }
}

} // namespace elfhash::cli
