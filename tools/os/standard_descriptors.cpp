// SPDX-License-Identifier: MIT
#include "standard_descriptors.hpp"

#include "input_error.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace elfhash::cli {

namespace {

bool input_closed = false;

} // namespace

void open_closed_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: fd itself, as those below it are open.
        int null = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (null < 0)
            throw input_error(std::string("/dev/null: ") + std::strerror(errno));
        if (null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
        if (fd == 0)
            input_closed = true;
    }
}

bool standard_input_closed()
{
    return input_closed;
}

} // namespace elfhash::cli
