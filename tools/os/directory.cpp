// SPDX-License-Identifier: MIT
#include "directory.hpp"

#include "input_error.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace elfhash::cli {

namespace {

[[noreturn]] void fail(int error)
{
    throw input_error(std::strerror(error));
}

} // namespace

// Owns fd from the first line: when fstat fails the destructor will not run, as the object was
// never constructed, so the descriptor is closed here.
directory::directory(int fd) : fd_(fd)
{
    if (::fstat(fd_, &status_) != 0) {
        // Saved first, since close may overwrite errno.
        int error = errno;
        ::close(fd_);
        fail(error);
    }
}

directory::~directory()
{
    ::close(fd_);
}

std::shared_ptr<const directory> directory::open(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(errno);
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<const directory>(new directory(fd));
}

std::shared_ptr<const directory> directory::open_below(const std::string &name) const
{
    int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // With O_NOFOLLOW and O_DIRECTORY together, a link may be reported by either error; a plain
    // file gives ENOTDIR.
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR))
        throw input_error("is no longer the directory listed: a link or a file took its place");
    if (fd < 0)
        fail(errno);
    return std::shared_ptr<const directory>(new directory(fd));
}

// The duplicate shares its read position with fd_, so without the rewind a second call would start
// where the first one ended and list nothing.
std::vector<directory::entry> directory::entries() const
{
    // A stream of its own over a descriptor of its own: closedir closes it.
    int fd = ::dup(fd_);
    if (fd < 0)
        fail(errno);
    DIR *d = ::fdopendir(fd);
    if (!d) {
        int error = errno;
        ::close(fd);
        fail(error);
    }
    ::rewinddir(d);
    std::vector<entry> list;
    // readdir returns null both at the end and on an error; only errno, zeroed before each call,
    // tells them apart.
    errno = 0;
    while (const dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            list.push_back({e->d_name, e->d_type});
        errno = 0;
    }
    int error = errno;
    ::closedir(d);
    if (error != 0)
        fail(error);
    // std::string compares as unsigned bytes, whatever the locale.
    std::sort(list.begin(), list.end(),
              [](const entry &a, const entry &b) { return a.name < b.name; });
    return list;
}

// Returns the error instead of throwing; st is filled only when the result is 0.
int directory::examine(const std::string &name, bool follow, struct stat &st) const
{
    if (::fstatat(fd_, name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0)
        return 0;
    return errno;
}

} // namespace elfhash::cli
