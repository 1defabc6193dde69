// SPDX-License-Identifier: MIT
#include "file_replacement.hpp"

#include "input_error.hpp"
#include "mapping_watch.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace elfhash::cli {

namespace {

[[noreturn]] void fail(const std::string &what, int error)
{
    throw replace_error(what + ": " + std::strerror(error));
}

std::string octal_mode(mode_t mode)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

// The temporary file beside the file.  It has no name while it is written
// (O_TMPFILE), so that a kill or a crash then leaves nothing behind; it is
// named just before the exchange.  File systems without unnamed files get
// a named one at once.  When this goes, its name is removed: after the
// exchange it names the old file, after a failure the new one.
class temporary {
public:
    temporary(int directory, const std::string &beside)
        : directory_(directory), stem_(beside.substr(0, name_max - 16) + ".elfhash-")
    {
        fd_ = ::openat(directory_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            return;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail("cannot create a temporary file beside it", errno);
        give_name([&](const std::string &name) {
            fd_ = ::openat(directory_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            return fd_ >= 0;
        });
    }
    ~temporary()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.empty())
            ::unlinkat(directory_, name_.c_str(), 0);
    }
    temporary(const temporary &) = delete;
    temporary &operator=(const temporary &) = delete;

    int fd() const { return fd_; }
    // Its name, which it is given now if it has none.
    const std::string &name()
    {
        if (name_.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            // Without /proc, only a process that may open files by their
            // inodes can name it.
            give_name([&](const std::string &name) {
                return ::linkat(AT_FDCWD, self.c_str(), directory_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                       (errno == ENOENT &&
                        ::linkat(fd_, "", directory_, name.c_str(), AT_EMPTY_PATH) == 0);
            });
        }
        return name_;
    }
    // Closes it, for the close to report what writing back cost.
    void close()
    {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            fail("cannot write the fixed copy", errno);
    }
    // Its name is the file's now: nothing to remove.
    void renamed() { name_.clear(); }

private:
    static constexpr std::size_t name_max = 255;

    // Names it NAME.elfhash-XXXXXX (NAME cut so that the whole fits in a
    // name) by make, which returns false with errno set if it cannot.
    template <class Make>
    void give_name(Make make)
    {
        static std::atomic<unsigned> count{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            unsigned long long mix =
                static_cast<unsigned long long>(now.tv_nsec) * 1000003u ^
                static_cast<unsigned long long>(getpid()) << 20 ^ count++ * 2654435761u;
            std::string name = stem_;
            for (int k = 0; k < 6; ++k, mix /= 36)
                name += "abcdefghijklmnopqrstuvwxyz0123456789"[mix % 36];
            if (make(name)) {
                name_ = name;
                return;
            }
            if (errno != EEXIST)
                fail("cannot create a temporary file beside it", errno);
        }
        fail("cannot create a temporary file beside it", EEXIST);
    }

    int directory_;
    std::string stem_;
    int fd_ = -1;
    std::string name_;
};

// In pieces: a single write stops short of 2 GiB.
constexpr std::size_t piece = std::size_t{1} << 24;

void write_all(int fd, const unsigned char *bytes, std::size_t size, std::size_t at)
{
    for (std::size_t done = 0; done < size;) {
        ssize_t n = ::pwrite(fd, bytes + done, std::min(piece, size - done),
                             static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("cannot write the fixed copy", n < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(n);
    }
}

// Copies the file's bytes [at, at + size) to the same place in the
// temporary file in the kernel, which may share their blocks rather than
// copy them; false, with nothing copied, where the file systems cannot.
bool copy_range(int from, int to, std::size_t at, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        loff_t in = static_cast<loff_t>(at + done), out = in;
        ssize_t n = ::copy_file_range(from, &in, to, &out, std::min(piece, size - done), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && done == 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
            return false;
        if (n < 0)
            fail("cannot write the fixed copy", errno);
        if (n == 0) // the file is shorter than it was
            throw changed_error();
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The new file, written to the temporary one: the file's bytes, but the
// patches.  bytes is the file as read, for file systems that cannot copy.
void write_patched(int from, int to, const unsigned char *bytes, std::size_t size,
                   const std::vector<byte_patch> &patches)
{
    bool copies = true;
    auto copy = [&](std::size_t at, std::size_t n) {
        copies = copies && copy_range(from, to, at, n);
        if (!copies)
            write_all(to, bytes + at, n, at);
    };
    std::size_t at = 0;
    for (const byte_patch &p : patches) {
        copy(at, static_cast<std::size_t>(p.offset) - at);
        write_all(to, p.bytes, p.size, static_cast<std::size_t>(p.offset));
        at = static_cast<std::size_t>(p.offset) + p.size;
    }
    copy(at, size - at);
}

// The temporary file's bytes, mapped for reading once they are on disk.  A
// truncation by another process shows as zeros, which faulted() tells.
class mapped {
public:
    mapped(int fd, std::size_t size) : size_(size)
    {
        if (size_ == 0)
            return;
        void *p = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED)
            fail("cannot read the fixed copy", errno);
        bytes_ = static_cast<const unsigned char *>(p);
        try {
            watch_ = std::make_unique<mapping_watch>(p, size_);
        } catch (...) {
            ::munmap(p, size_);
            throw;
        }
    }
    ~mapped()
    {
        watch_.reset();
        if (bytes_)
            ::munmap(const_cast<unsigned char *>(bytes_), size_);
    }
    mapped(const mapped &) = delete;
    mapped &operator=(const mapped &) = delete;

    const unsigned char *bytes() const { return bytes_; }
    bool faulted() const { return watch_ && watch_->faulted(); }

private:
    const unsigned char *bytes_ = nullptr;
    std::size_t size_;
    std::unique_ptr<mapping_watch> watch_;
};

// The names of a file's extended attributes, each ending in a zero: those
// the user may read.
std::vector<char> attribute_names(int fd, const char *whose)
{
    for (;;) {
        ssize_t n = ::flistxattr(fd, nullptr, 0);
        if (n < 0 && (errno == ENOTSUP || errno == ENOSYS))
            return {};
        std::vector<char> names(n > 0 ? static_cast<std::size_t>(n) : 0);
        if (n > 0)
            n = ::flistxattr(fd, names.data(), names.size());
        if (n < 0 && errno == ERANGE) // more of them meanwhile
            continue;
        if (n < 0)
            fail(std::string("cannot list the extended attributes of ") + whose, errno);
        names.resize(static_cast<std::size_t>(n));
        return names;
    }
}

std::vector<char> attribute_value(int fd, const char *name)
{
    for (;;) {
        ssize_t n = ::fgetxattr(fd, name, nullptr, 0);
        std::vector<char> value(n > 0 ? static_cast<std::size_t>(n) : 0);
        if (n > 0)
            n = ::fgetxattr(fd, name, value.data(), value.size());
        if (n < 0 && errno == ERANGE)
            continue;
        if (n < 0)
            fail("cannot read the file's extended attributes", errno);
        value.resize(static_cast<std::size_t>(n));
        return value;
    }
}

bool listed(const std::vector<char> &names, const char *name)
{
    for (std::size_t k = 0; k < names.size(); k += std::strlen(&names[k]) + 1)
        if (std::strcmp(&names[k], name) == 0)
            return true;
    return false;
}

// Reads up to n bytes at offset at; returns how many (fewer only at the
// end of the file).
std::size_t read_at(int fd, unsigned char *buf, std::size_t n, std::size_t at, const char *what)
{
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, buf + got, n - got, static_cast<off_t>(at + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            fail(what, errno);
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

bool same_time(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

void require_regular(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        throw replace_error("is not a regular file: --fix replaces regular files only");
}

file_replacement::file_replacement(const std::string &path, int fd, const struct stat &as_read)
    : fd_(fd), as_read_(as_read)
{
    std::string target = path;
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char *real = ::realpath(path.c_str(), nullptr);
        if (!real)
            fail("cannot follow the symbolic link", errno);
        target = real;
        std::free(real);
    }
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : target.substr(0, slash);
    name_ = slash == std::string::npos ? target : target.substr(slash + 1);
    directory_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0)
        fail("cannot open its directory", errno);
    try {
        struct stat named;
        if (::fstatat(directory_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_dev != as_read.st_dev || named.st_ino != as_read.st_ino)
            throw changed_error();
        if (!S_ISREG(named.st_mode))
            throw replace_error("is not a regular file: --fix replaces regular files only");
        if (named.st_nlink > 1)
            throw replace_error("has " + std::to_string(named.st_nlink) +
                                " hard links: a fixed copy renamed over it would reach this "
                                "name only, and writing it in place could leave it torn by a "
                                "crash; give it a file of its own first (cp, then mv over it)");
        if ((named.st_mode & 0222) == 0)
            throw replace_error("is read-only (mode " + octal_mode(named.st_mode) + ")");
        if (::faccessat(directory_, name_.c_str(), W_OK, AT_EACCESS) != 0)
            fail("cannot be written", errno);
        struct stat dir;
        if (::fstat(directory_, &dir) != 0)
            fail("cannot read its directory", errno);
        if ((dir.st_mode & 0222) == 0)
            throw replace_error("is in a read-only directory (mode " + octal_mode(dir.st_mode) + ")");
        if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            fail("is in a directory that cannot be written", errno);
    } catch (...) {
        ::close(directory_);
        throw;
    }
}

file_replacement::~file_replacement()
{
    ::close(directory_);
}

void file_replacement::keep_attributes(int temporary) const
{
    struct stat now, copy;
    if (::fstat(fd_, &now) != 0)
        fail("cannot read the file's mode", errno);
    if (::fstat(temporary, &copy) != 0)
        fail("cannot read the fixed copy's mode", errno);
    if ((copy.st_uid != now.st_uid || copy.st_gid != now.st_gid) &&
        ::fchown(temporary, now.st_uid, now.st_gid) != 0)
        fail("cannot give the fixed copy the file's owner and group", errno);
    const std::vector<char> names = attribute_names(fd_, "the file");
    for (std::size_t k = 0; k < names.size(); k += std::strlen(&names[k]) + 1) {
        const std::vector<char> value = attribute_value(fd_, &names[k]);
        if (::fsetxattr(temporary, &names[k], value.data(), value.size(), 0) != 0)
            fail("cannot give the fixed copy the file's extended attributes", errno);
    }
    // Those the directory gave the new file (a default ACL), which the
    // file has not.
    const std::vector<char> given = attribute_names(temporary, "the fixed copy");
    for (std::size_t k = 0; k < given.size(); k += std::strlen(&given[k]) + 1)
        if (!listed(names, &given[k]) && ::fremovexattr(temporary, &given[k]) != 0)
            fail("cannot remove the extended attributes the fixed copy was given", errno);
    if (::fchmod(temporary, now.st_mode & 07777) != 0)
        fail("cannot give the fixed copy the file's mode", errno);
}

void file_replacement::require_unchanged(int temporary, std::size_t size,
                                         const std::vector<byte_patch> &patches) const
{
    struct stat now, named;
    if (::fstat(fd_, &now) != 0 || static_cast<std::uint64_t>(now.st_size) != size ||
        static_cast<std::uint64_t>(as_read_.st_size) != size ||
        !same_time(now.st_mtim, as_read_.st_mtim) ||
        ::fstatat(directory_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != now.st_dev || named.st_ino != now.st_ino)
        throw changed_error();
    // What the file holds now, against what was read: the bytes written,
    // and the patches' originals.  Read, not mapped, so that the two files'
    // pages are not all held at once.
    constexpr std::size_t read_piece = std::size_t{1} << 20;
    std::vector<unsigned char> got(std::min(read_piece, size)), want(got.size());
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = std::min(read_piece, size - at);
        const std::size_t m = read_at(fd_, got.data(), n, at, "cannot read it again");
        if (m == 0 || read_at(temporary, want.data(), m, at, "cannot read the fixed copy") != m)
            throw changed_error();
        for (const byte_patch &p : patches) {
            const std::uint64_t lo = std::max<std::uint64_t>(p.offset, at);
            const std::uint64_t hi = std::min<std::uint64_t>(p.offset + p.size, at + m);
            if (lo < hi)
                std::memcpy(want.data() + (lo - at), p.original + (lo - p.offset), hi - lo);
        }
        if (std::memcmp(got.data(), want.data(), m) != 0)
            throw changed_error();
        at += m;
    }
}

void file_replacement::replace(const unsigned char *bytes, std::size_t size,
                               const std::vector<byte_patch> &patches,
                               const std::function<void(const unsigned char *, std::size_t)> &check)
{
    temporary copy(directory_, name_);
    write_patched(fd_, copy.fd(), bytes, size, patches);
    keep_attributes(copy.fd());
    if (::fsync(copy.fd()) != 0)
        fail("cannot flush the fixed copy to disk", errno);
    {
        // What was read is now what was written: the bytes mapped may have
        // changed since the caller read them.
        const mapped written(copy.fd(), size);
        check(written.bytes(), size);
        if (written.faulted())
            throw changed_error();
    }
    require_unchanged(copy.fd(), size, patches);
    const char *from = copy.name().c_str(), *to = name_.c_str();
    copy.close();

    // An exchange, so that the old file keeps a name until the directory
    // is flushed; file systems without one get a rename.
    bool exchanged = ::renameat2(directory_, from, directory_, to, RENAME_EXCHANGE) == 0;
    if (!exchanged && errno != EINVAL && errno != ENOSYS)
        fail("cannot rename the fixed copy over it", errno);
    if (!exchanged) {
        if (::renameat(directory_, from, directory_, to) != 0)
            fail("cannot rename the fixed copy over it", errno);
        copy.renamed();
    }
    if (::fsync(directory_) != 0) {
        const int error = errno;
        if (exchanged && ::renameat2(directory_, from, directory_, to, RENAME_EXCHANGE) == 0)
            fail("cannot flush its directory to disk", error);
        fail("cannot flush its directory to disk, after the fixed copy took its name: the "
             "fixed file may not be there after a crash",
             error);
    }
}

} // namespace elfhash::cli
