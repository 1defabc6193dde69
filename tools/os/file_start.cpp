// SPDX-License-Identifier: MIT
#include "file_start.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace elfhash::cli {

std::optional<std::string> regular_file_start(const std::string &path, std::size_t n)
{
    // Opened without waiting, so that a FIFO of that name does not hang.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> start;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string bytes(n, '\0');
        const ssize_t got = ::pread(fd, bytes.data(), n, 0);
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            start = std::move(bytes);
        }
    }
    ::close(fd);
    return start;
}

} // namespace elfhash::cli
