// SPDX-License-Identifier: MIT
#include "input_file.hpp"

#include "input_error.hpp"
#include "interrupted_calls.hpp"
#include "standard_descriptors.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace elfhash::cli {

namespace {

[[noreturn]] void fail(const char *what, int error)
{
    throw input_error(std::string(what) + ": " + std::strerror(error));
}

// Reads up to size bytes into buf; returns how many (fewer only at the end
// of the input).
std::size_t read_fully(int fd, unsigned char *buf, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = retry_interrupted([&] { return ::read(fd, buf + got, size - got); });
        if (n < 0)
            fail("cannot read", errno);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// The memory the last file a thread read was in, for its next one: a
// thread checks one file at a time.  It has no destructor, which glibc
// would register on the thread's first use, and abort the process when
// that finds no memory: free_spare_copy() gives it back.
struct spare_copy {
    unsigned char *bytes = nullptr;
    std::size_t capacity = 0;
};
thread_local spare_copy spare;

// The files a thread maps in batches, one after another in a range of
// addresses it keeps for them, and unmapped together by one call once the
// next does not fit and none is still read.  A big file is mapped
// elsewhere and unmapped as soon as it is done with: its pages are the
// most a check reads, and one call for it is little beside its check.
// Nothing is ever mapped over what is not the range's.
class mapping_range {
public:
    // Maps the first `size` bytes of fd for reading, as mmap does; in the
    // range if `batched`.
    void *map(int fd, std::size_t size, bool batched)
    {
        const std::uintptr_t length = round_up(size, page());
        if (batched && length <= largest && (base_ != 0 || reserve())) {
            if (used_ + length > room && live_ == 0)
                clear();
            if (base_ != 0 && used_ + length <= room) {
                void *p = ::mmap(reinterpret_cast<void *>(base_ + used_), size, PROT_READ,
                                 MAP_PRIVATE | MAP_FIXED, fd, 0);
                if (p != MAP_FAILED) {
                    used_ += length;
                    ++live_;
                    return p;
                }
                // The slot may be unmapped now, and anyone's: the range
                // is given up, and the file mapped as any other.
                give_up(length);
            }
        }
        return ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    // The mapping [p, p + size) that map() made is no longer read.
    void unmap(void *p, std::size_t size)
    {
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        if (base_ != 0 && at >= base_ && at < base_ + room)
            --live_;
        else
            ::munmap(p, size);
    }

private:
    // The most mapped at once in the range, and the largest file mapped in
    // it: a bound on the pages of files done with that a thread keeps.
    static constexpr std::uintptr_t room = std::uintptr_t{16} << 20;
    static constexpr std::uintptr_t largest = std::uintptr_t{2} << 20;

    static std::uintptr_t page()
    {
        static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        return size;
    }
    static std::uintptr_t round_up(std::uintptr_t n, std::uintptr_t to)
    {
        return (n + to - 1) / to * to;
    }
    bool reserve()
    {
        void *p =
            ::mmap(nullptr, room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        base_ = p == MAP_FAILED ? 0 : reinterpret_cast<std::uintptr_t>(p);
        used_ = 0;
        return base_ != 0;
    }
    // Unmaps the range's files in one call, and takes their addresses back
    // for the range, unless someone else was given them meanwhile.
    void clear()
    {
        if (used_ == 0)
            return;
        ::munmap(reinterpret_cast<void *>(base_), used_);
        void *p = ::mmap(reinterpret_cast<void *>(base_), used_, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == reinterpret_cast<void *>(base_)) {
            used_ = 0;
            return;
        }
        if (p != MAP_FAILED) // a kernel without MAP_FIXED_NOREPLACE put it elsewhere
            ::munmap(p, used_);
        ::munmap(reinterpret_cast<void *>(base_ + used_), room - used_);
        base_ = 0;
    }
    // Unmaps what is the range's but the slot at used_ of `length` bytes,
    // and the files still read, which are unmapped as others are.
    void give_up(std::uintptr_t length)
    {
        const int error = errno;
        const std::uintptr_t kept = live_ == 0 ? 0 : used_;
        ::munmap(reinterpret_cast<void *>(base_ + kept), used_ - kept);
        if (used_ + length < room)
            ::munmap(reinterpret_cast<void *>(base_ + used_ + length), room - used_ - length);
        base_ = 0;
        live_ = 0;
        errno = error;
    }

    std::uintptr_t base_ = 0, used_ = 0;
    std::size_t live_ = 0; // the range's files still read
};
thread_local mapping_range mappings;

[[noreturn]] void throw_open_error(int error)
{
    if (error == ENOENT)
        throw missing_error();
    throw input_error(std::strerror(error));
}

} // namespace

input_file::input_file(const std::string &path)
{
    const bool standard_input = path == "-";
    if (standard_input && standard_input_closed())
        throw input_error(std::strerror(EBADF));
    int fd = standard_input ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw_open_error(errno);
    adopt(fd, !standard_input);
}

input_file::input_file(const directory &in, const std::string &name)
{
    int fd = ::openat(in.descriptor(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw_open_error(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        throw input_error("is no longer the regular file listed");
    }
    adopt(fd, true);
}

void input_file::adopt(int fd, bool owned)
{
    fd_ = fd;
    owns_fd_ = owned;
    struct stat &st = status_;
    // The destructor does not run when the constructor throws.
    auto refuse = [&](auto error) {
        if (owned)
            ::close(fd);
        throw error;
    };
    if (::fstat(fd_, &st) != 0)
        refuse(input_error(std::string("cannot read: ") + std::strerror(errno)));
    if (S_ISDIR(st.st_mode))
        refuse(directory_error());
    regular_ = S_ISREG(st.st_mode);
    if (regular_) {
        if (static_cast<std::uintmax_t>(st.st_size) > SIZE_MAX)
            refuse(input_error("too large to map"));
        file_size_ = static_cast<std::size_t>(st.st_size);
        mtime_ = st.st_mtim;
    }
}

input_file::~input_file()
{
    if (mapped_) {
        watch_.reset(); // before the pages it watches go
        mappings.unmap(data_, size_);
    }
    if (copy_ && copy_capacity_ >= spare.capacity) {
        std::swap(copy_, spare.bytes);
        std::swap(copy_capacity_, spare.capacity);
    }
    std::free(copy_);
    if (owns_fd_)
        ::close(fd_);
}

std::string_view input_file::start(std::size_t n)
{
    if (regular_) {
        n = std::min(n, sizeof first_);
        ssize_t got = ::pread(fd_, first_, n, 0);
        if (got < 0)
            fail("cannot read", errno);
        started_ = static_cast<std::size_t>(got);
        return {reinterpret_cast<const char *>(first_), started_};
    }
    // A stream's first bytes are the start of its copy.  Owned here until
    // it is complete, as the destructor does not run when the constructor
    // throws.
    if (!buffer_) {
        capacity_ = 64 * 1024;
        buffer_ = {static_cast<unsigned char *>(std::malloc(capacity_)), std::free};
        if (!buffer_)
            throw std::bad_alloc();
        size_ = 0;
    }
    if (size_ < n)
        size_ += read_fully(fd_, buffer_.get() + size_, std::min(n, capacity_) - size_);
    return {reinterpret_cast<const char *>(buffer_.get()), std::min(size_, n)};
}

void input_file::load(unmapping how)
{
    if (!regular_) {
        read_stream();
        return;
    }
    if (file_size_ == 0) { // nothing to map
        data_ = first_;
        size_ = 0;
        return;
    }
    if (file_size_ <= copy_limit) {
        read_copy();
        return;
    }
    void *p = mappings.map(fd_, file_size_, how == unmapping::in_batches);
    if (p == MAP_FAILED) {
        if (errno == ENOMEM)
            throw std::bad_alloc();
        fail("cannot map", errno);
    }
    try {
        watch_ = std::make_unique<mapping_watch>(p, file_size_);
    } catch (...) {
        mappings.unmap(p, file_size_);
        throw;
    }
    data_ = static_cast<unsigned char *>(p);
    size_ = file_size_;
    mapped_ = true;
}

void input_file::read_copy()
{
    if (spare.capacity >= file_size_) {
        std::swap(copy_, spare.bytes);
        std::swap(copy_capacity_, spare.capacity);
    } else {
        copy_ = static_cast<unsigned char *>(std::malloc(copy_limit));
        if (!copy_)
            throw std::bad_alloc();
        copy_capacity_ = copy_limit;
    }
    // A copy is what the file was while it was read, unless it changed
    // meanwhile: then it may be parts of two.
    std::size_t got = 0;
    while (got < file_size_) {
        ssize_t n = retry_interrupted(
            [&] { return ::pread(fd_, copy_ + got, file_size_ - got, static_cast<off_t>(got)); });
        if (n < 0)
            fail("cannot read", errno);
        if (n == 0)
            throw changed_error();
        got += static_cast<std::size_t>(n);
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0 || static_cast<std::uintmax_t>(st.st_size) != file_size_ ||
        st.st_mtim.tv_sec != mtime_.tv_sec || st.st_mtim.tv_nsec != mtime_.tv_nsec)
        throw changed_error();
    data_ = copy_;
    size_ = file_size_;
}

void input_file::require_unchanged() const
{
    if (!mapped_)
        return;
    struct stat st;
    if (watch_->faulted() || ::fstat(fd_, &st) != 0 ||
        static_cast<std::uintmax_t>(st.st_size) != size_ || st.st_mtim.tv_sec != mtime_.tv_sec ||
        st.st_mtim.tv_nsec != mtime_.tv_nsec)
        throw changed_error();
}

void free_spare_copy() noexcept
{
    std::free(spare.bytes);
    spare = {};
}

void release_mapped_pages(const unsigned char *start, std::size_t size) noexcept
{
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(page - 1);
    // The mapping is the file's, read-only: nothing of its own is lost.
    if (first < end)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_DONTNEED);
}

void input_file::read_stream()
{
    // Doubling with realloc: glibc moves large blocks with mremap, so the
    // buffer is never held twice.
    start(0);
    for (;;) {
        size_ += read_fully(fd_, buffer_.get() + size_, capacity_ - size_);
        if (size_ < capacity_)
            break;
        if (capacity_ > stream_limit)
            throw input_error("more than " + std::to_string(stream_limit >> 20) +
                              " MiB from a pipe or device; save it to a file first");
        capacity_ = std::min(2 * capacity_, stream_limit + 1);
        void *p = std::realloc(buffer_.get(), capacity_);
        if (!p)
            throw std::bad_alloc();
        buffer_.release();
        buffer_.reset(static_cast<unsigned char *>(p));
    }
    data_ = buffer_.get();
}

} // namespace elfhash::cli
