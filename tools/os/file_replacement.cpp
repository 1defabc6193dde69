// SPDX-License-Identifier: MIT
#include "file_replacement.hpp"

#include "input_error.hpp"
#include "interrupted_calls.hpp"
#include "mapping_watch.hpp"
#include "signal_cleanup.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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
// a named one at once.  While it has a name, a signal that ends the run
// removes it (signal_cleanup); when this goes, its name is removed: after
// the exchange it names the old file, after a failure the new one.  A name
// that gives neither, as after an exchange with a file another program put
// in place, is left.
class temporary {
public:
    temporary(int directory, const std::string &beside, const struct stat &old)
        : directory_(directory), stem_(beside.substr(0, name_max - 16) + ".elfhash-"), old_(old)
    {
        fd_ = ::openat(directory_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail("cannot create a temporary file beside it", errno);
        if (fd_ >= 0) {
            learn_inode();
            return;
        }
        give_name([&](const std::string &name) {
            fd_ = ::openat(directory_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            return fd_ >= 0;
        });
    }
    ~temporary()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.empty() && ours(name_.c_str()))
            ::unlinkat(directory_, name_.c_str(), 0);
    }
    temporary(const temporary &) = delete;
    temporary &operator=(const temporary &) = delete;

    int fd() const { return fd_; }
    const struct stat &status() const { return status_; }
    // Its name, which it is given now if it has none: under a hold, so
    // that a signal's handler either sees it or ends the run first.
    const std::string &name()
    {
        if (name_.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            // Without /proc, only a process that may open files by their
            // inodes can name it.
            give_name([&](const std::string &name) {
                return ::linkat(AT_FDCWD, self.c_str(), directory_, name.c_str(),
                                AT_SYMLINK_FOLLOW) == 0 ||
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
    void renamed()
    {
        cleanup_.release();
        name_.clear();
    }
    // What its name gives is not to be removed: another program's file
    // took it.
    void keep()
    {
        cleanup_.release();
        name_.clear();
    }
    const cleanup_name &cleanup() const { return cleanup_; }

private:
    static constexpr std::size_t name_max = 255;

    void learn_inode()
    {
        if (::fstat(fd_, &status_) != 0) {
            const int error = errno;
            ::close(fd_);
            fd_ = -1;
            if (!name_.empty())
                ::unlinkat(directory_, name_.c_str(), 0);
            fail("cannot create a temporary file beside it", error);
        }
        if (!name_.empty())
            cleanup_.hold(directory_, name_.c_str(), status_.st_dev, status_.st_ino, old_.st_ino);
    }
    // Whether name gives this file, or the old one swapped out.
    bool ours(const char *name) const
    {
        struct stat st;
        return ::fstatat(directory_, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               st.st_dev == status_.st_dev &&
               (st.st_ino == status_.st_ino || st.st_ino == old_.st_ino);
    }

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
            // Named under a hold, and held for the signals' handler before
            // the hold ends: a signal either finds the name or comes first.
            const bool unnamed = fd_ >= 0;
            const signal_hold hold(cleanup_);
            if (hold.ending())
                fail("cannot create a temporary file beside it", EINTR);
            if (unnamed)
                cleanup_.hold(directory_, name.c_str(), status_.st_dev, status_.st_ino,
                              old_.st_ino);
            if (make(name)) {
                name_ = name;
                if (!unnamed)
                    learn_inode();
                return;
            }
            const int error = errno;
            cleanup_.release();
            errno = error;
            if (errno != EEXIST)
                fail("cannot create a temporary file beside it", errno);
        }
        fail("cannot create a temporary file beside it", EEXIST);
    }

    int directory_;
    std::string stem_;
    struct stat old_;
    int fd_ = -1;
    struct stat status_ = {};
    std::string name_;
    cleanup_name cleanup_;
};

// An advisory lock on the file read, against another elfhash replacing it
// at once: waited for a while, as a replacement holds it for a moment.
class file_lock {
public:
    explicit file_lock(int fd) : fd_(fd)
    {
        long waited = 0; // µs
        for (long pause = 1000;
             retry_interrupted([&] { return ::flock(fd_, LOCK_EX | LOCK_NB); }) != 0;
             pause = std::min(pause * 2, 100000L)) {
            // No locks here (NFS takes an exclusive one on a file opened
            // for writing only): what was swapped out still tells.
            if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == EBADF) {
                fd_ = -1;
                return;
            }
            if (errno != EWOULDBLOCK)
                fail("cannot lock it", errno);
            if (waited >= 10000000)
                throw replace_error("is locked by another process (flock), as by another elfhash "
                                    "--fix replacing it: try again once it is done",
                                    replace_error::cause::locked);
            timespec pause_for = {0, pause * 1000};
            ::nanosleep(&pause_for, nullptr);
            waited += pause;
        }
    }
    ~file_lock()
    {
        if (fd_ >= 0)
            ::flock(fd_, LOCK_UN);
    }
    file_lock(const file_lock &) = delete;
    file_lock &operator=(const file_lock &) = delete;

private:
    int fd_;
};

// In pieces: a single write stops short of 2 GiB.
constexpr std::size_t piece = std::size_t{1} << 24;

void write_all(int fd, const unsigned char *bytes, std::size_t size, std::size_t at)
{
    for (std::size_t done = 0; done < size;) {
        ssize_t n = retry_interrupted([&] {
            return ::pwrite(fd, bytes + done, std::min(piece, size - done),
                            static_cast<off_t>(at + done));
        });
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
        ssize_t n = retry_interrupted([&] {
            return ::copy_file_range(from, &in, to, &out, std::min(piece, size - done), 0);
        });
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

// The parts of [at, at + size) of the file that hold data, each given to
// each(from, n); the holes between them are left out, so that a sparse file
// stays sparse.  A file system that cannot tell has no holes.
template <class Each>
void each_data(int fd, std::size_t at, std::size_t size, Each each)
{
    const std::size_t end = at + size;
    while (at < end) {
        off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO) // nothing but a hole to the end
            return;
        if (data < 0 && (errno == EINVAL || errno == EOPNOTSUPP || errno == ENOTSUP)) {
            each(at, end - at);
            return;
        }
        if (data < 0)
            fail("cannot read it again", errno);
        if (static_cast<std::size_t>(data) >= end)
            return;
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0)
            fail("cannot read it again", errno);
        const std::size_t from = std::max(at, static_cast<std::size_t>(data));
        const std::size_t to = std::min(end, static_cast<std::size_t>(hole));
        if (to <= from) // the file changed: the comparison will tell
            return;
        each(from, to - from);
        at = to;
    }
}

// The new file, written to the temporary one: the file's bytes, but the
// patches, its holes left holes.  bytes is the file as read, for file
// systems that cannot copy.
void write_patched(int from, int to, const unsigned char *bytes, std::size_t size,
                   const std::vector<byte_patch> &patches)
{
    if (::ftruncate(to, static_cast<off_t>(size)) != 0)
        fail("cannot write the fixed copy", errno);
    bool copies = true;
    auto copy = [&](std::size_t at, std::size_t n) {
        each_data(from, at, n, [&](std::size_t part, std::size_t length) {
            copies = copies && copy_range(from, to, part, length);
            if (!copies)
                write_all(to, bytes + part, length, part);
        });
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
        ssize_t r = retry_interrupted(
            [&] { return ::pread(fd, buf + got, n - got, static_cast<off_t>(at + got)); });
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

// The inode flags a user sets with chattr that say how the file is kept,
// not what may be done to it: no dump (d), no access times (A), written
// synchronously (S), not copied on write (C), compressed or not (c, m),
// and those ext file systems keep for deletion (s, u).
constexpr int kept_flags = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL | FS_NOCOW_FL | FS_COMPR_FL |
                           FS_NOCOMP_FL | FS_SECRM_FL | FS_UNRM_FL;

// The inode flags of fd, or -1 where the file system has none.
int inode_flags(int fd, const char *whose)
{
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
        return flags;
    if (errno == ENOTTY || errno == EOPNOTSUPP || errno == ENOTSUP || errno == EINVAL ||
        errno == ENOSYS)
        return -1;
    fail(std::string("cannot read the inode flags of ") + whose, errno);
}

// The steps of a replacement that may not be taken on this file: a rename
// in its directory, or of the file itself.
void require_renamable(int directory, int flags)
{
    int of_directory = inode_flags(directory, "its directory");
    if (of_directory != -1 && (of_directory & FS_APPEND_FL))
        throw replace_error("is in an append-only directory (chattr +a), where no file can be "
                            "renamed or removed");
    if (of_directory != -1 && (of_directory & FS_IMMUTABLE_FL))
        throw replace_error("is in an immutable directory (chattr +i)");
    if (flags != -1 && (flags & FS_APPEND_FL))
        throw replace_error("is append-only (chattr +a): it cannot be renamed or removed");
    if (flags != -1 && (flags & FS_IMMUTABLE_FL))
        throw replace_error("is immutable (chattr +i)");
}

} // namespace

void require_regular(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        throw replace_error("is not a regular file: --fix replaces regular files only");
}

file_replacement::file_replacement(int at, const std::string &name, int fd,
                                   const struct stat &as_read, file_identities *met)
    : fd_(fd), as_read_(as_read), met_(met)
{
    // The directory that holds the file, and its name there: a symbolic
    // link is followed, relative to the directory it is in.
    std::string target = name;
    for (int links = 0;; ++links) {
        const std::size_t slash = target.rfind('/');
        const std::string in = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : target.substr(0, slash);
        const int opened = ::openat(at, in.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        if (directory_ >= 0)
            ::close(directory_);
        directory_ = opened;
        if (directory_ < 0)
            fail("cannot open its directory", error);
        at = directory_;
        name_ = slash == std::string::npos ? target : target.substr(slash + 1);
        struct stat link;
        if (::fstatat(directory_, name_.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(link.st_mode))
            break;
        if (links == 40) {
            ::close(directory_);
            fail("cannot follow the symbolic link", ELOOP);
        }
        std::vector<char> buf(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1);
        const ssize_t n = ::readlinkat(directory_, name_.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) {
            const int why = n < 0 ? errno : EAGAIN;
            ::close(directory_);
            fail("cannot follow the symbolic link", why);
        }
        target.assign(buf.data(), static_cast<std::size_t>(n));
    }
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
                                "crash; give it a file of its own first (cp, then mv over it)",
                                replace_error::cause::hard_links);
        if ((named.st_mode & 0222) == 0)
            throw replace_error("is read-only (mode " + octal_mode(named.st_mode) + ")",
                                replace_error::cause::read_only);
        if (::faccessat(directory_, name_.c_str(), W_OK, AT_EACCESS) != 0)
            fail("cannot be written", errno);
        struct stat dir;
        if (::fstat(directory_, &dir) != 0)
            fail("cannot read its directory", errno);
        if ((dir.st_mode & 0222) == 0)
            throw replace_error("is in a read-only directory (mode " + octal_mode(dir.st_mode) +
                                    ")",
                                replace_error::cause::read_only);
        if (::faccessat(directory_, ".", W_OK | X_OK, AT_EACCESS) != 0)
            fail("is in a directory that cannot be written", errno);
        inode_flags_ = inode_flags(fd_, "the file");
        require_renamable(directory_, inode_flags_);
    } catch (...) {
        ::close(directory_);
        throw;
    }
}

file_replacement::~file_replacement()
{
    ::close(directory_);
}

void file_replacement::keep_inode_flags(int temporary) const
{
    if (inode_flags_ == -1)
        return;
    const int given = inode_flags(temporary, "the fixed copy");
    if (given == -1) {
        if (inode_flags_ & kept_flags)
            fail("cannot give the fixed copy the file's inode flags (chattr)", EOPNOTSUPP);
        return;
    }
    int wanted = (given & ~kept_flags) | (inode_flags_ & kept_flags);
    if (wanted != given && ::ioctl(temporary, FS_IOC_SETFLAGS, &wanted) != 0)
        fail("cannot give the fixed copy the file's inode flags (chattr)", errno);
}

void file_replacement::keep_attributes(int temporary)
{
    struct stat now, copy;
    if (::fstat(fd_, &now) != 0)
        fail("cannot read the file's mode", errno);
    if (::fstat(temporary, &copy) != 0)
        fail("cannot read the fixed copy's mode", errno);
    if ((copy.st_uid != now.st_uid || copy.st_gid != now.st_gid) &&
        ::fchown(temporary, now.st_uid, now.st_gid) != 0) {
        const int error = errno;
        const std::string what = "cannot give the fixed copy the file's owner and group: ";
        if (error == EPERM && now.st_uid != ::geteuid())
            throw replace_error(what + std::strerror(error) + ": the file is user " +
                                std::to_string(now.st_uid) +
                                "'s, and only root can give a file to another user; run --fix "
                                "as root or as that user, or make the file yours first (cp, "
                                "then mv over it)");
        if (error == EPERM)
            throw replace_error(what + std::strerror(error) + ": the file's group is " +
                                std::to_string(now.st_gid) +
                                ", which you are not in; run --fix as root, or give the file "
                                "one of your groups first (chgrp)");
        fail(what.substr(0, what.size() - 2), error);
    }
    const std::vector<char> names = attribute_names(fd_, "the file");
    attributes_.clear();
    for (std::size_t k = 0; k < names.size(); k += std::strlen(&names[k]) + 1) {
        std::vector<char> value = attribute_value(fd_, &names[k]);
        if (::fsetxattr(temporary, &names[k], value.data(), value.size(), 0) != 0)
            fail("cannot give the fixed copy the file's extended attributes", errno);
        attributes_.emplace_back(&names[k], std::move(value));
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

void file_replacement::require_status() const
{
    struct stat now, named;
    if (::fstat(fd_, &now) != 0 || now.st_size != as_read_.st_size ||
        now.st_nlink != as_read_.st_nlink || !same_time(now.st_mtim, as_read_.st_mtim) ||
        !same_time(now.st_ctim, as_read_.st_ctim) ||
        ::fstatat(directory_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != now.st_dev || named.st_ino != now.st_ino)
        throw changed_error();
}

bool file_replacement::still_as_read(const char *swapped_out) const
try {
    struct stat out, now;
    if (::fstatat(directory_, swapped_out, &out, AT_SYMLINK_NOFOLLOW) != 0 ||
        out.st_dev != as_read_.st_dev || out.st_ino != as_read_.st_ino || ::fstat(fd_, &now) != 0 ||
        now.st_size != as_read_.st_size || now.st_nlink != as_read_.st_nlink ||
        now.st_mode != as_read_.st_mode || now.st_uid != as_read_.st_uid ||
        now.st_gid != as_read_.st_gid || !same_time(now.st_mtim, as_read_.st_mtim))
        return false;
    // Its extended attributes, as the copy was given them.
    const std::vector<char> names = attribute_names(fd_, "the file");
    std::size_t count = 0;
    for (std::size_t k = 0; k < names.size(); k += std::strlen(&names[k]) + 1, ++count)
        if (count >= attributes_.size() || attributes_[count].first != &names[k] ||
            attribute_value(fd_, &names[k]) != attributes_[count].second)
            return false;
    return count == attributes_.size();
} catch (const replace_error &) {
    return false; // what cannot be read again is not known to be as it was
}

void file_replacement::require_unchanged(int temporary, std::size_t size,
                                         const std::vector<byte_patch> &patches) const
{
    if (static_cast<std::uint64_t>(as_read_.st_size) != size)
        throw changed_error();
    require_status();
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
    temporary copy(directory_, name_, as_read_);
    keep_inode_flags(copy.fd());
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
    // From the comparison to the end, no other elfhash replaces the file.
    const file_lock locked(fd_);
    require_unchanged(copy.fd(), size, patches);
    const char *from = copy.name().c_str(), *to = name_.c_str();
    copy.close();

    // The new file is met before it takes the name: a walk that reaches it
    // then does not fix it again.
    const struct stat &made = copy.status();
    const bool added = met_ && met_->insert(made.st_dev, made.st_ino);
    struct forget {
        file_identities *met;
        const struct stat &made;
        bool armed;
        ~forget()
        {
            if (armed)
                met->erase(made.st_dev, made.st_ino);
        }
    } unless_replaced{met_, made, added};

    // An exchange, so that the old file keeps a name until the directory
    // is flushed; file systems without one get a rename.
    bool exchanged = false;
    {
        const signal_hold hold(copy.cleanup());
        if (hold.ending())
            fail("cannot rename the fixed copy over it", EINTR);
        require_status(); // the last moment before
        exchanged = ::renameat2(directory_, from, directory_, to, RENAME_EXCHANGE) == 0;
        if (!exchanged && errno != EINVAL && errno != ENOSYS)
            fail("cannot rename the fixed copy over it", errno);
        if (exchanged && !still_as_read(from)) {
            // Another file took the name, or the file changed, at the last
            // moment: it gets the name back.
            if (::renameat2(directory_, from, directory_, to, RENAME_EXCHANGE) != 0) {
                const int error = errno;
                const std::string kept = from;
                copy.keep();
                unless_replaced.armed = false;
                throw replaced_error("changed while it was being fixed, and the file that had its "
                                     "name could not be given it back: it is " + kept +
                                     " now, and the name gives the fixed copy: " +
                                     std::string(std::strerror(error)));
            }
            throw changed_error();
        }
        if (!exchanged) {
            if (::renameat(directory_, from, directory_, to) != 0)
                fail("cannot rename the fixed copy over it", errno);
            copy.renamed();
        }
    }
    if (::fsync(directory_) != 0) {
        const int error = errno;
        if (exchanged && ::renameat2(directory_, from, directory_, to, RENAME_EXCHANGE) == 0)
            fail("cannot flush its directory to disk", error);
        unless_replaced.armed = false;
        throw replaced_error("cannot flush its directory to disk, after the fixed copy took its "
                             "name: the fixed file may not be there after a crash: " +
                             std::string(std::strerror(error)));
    }
    unless_replaced.armed = false;
}

} // namespace elfhash::cli
