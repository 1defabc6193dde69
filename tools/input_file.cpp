// SPDX-License-Identifier: MIT
#include "input_file.hpp"

#include "elf_file.hpp"
#include "standard_descriptors.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace elfcheck {

namespace {

[[noreturn]] void fail(const char *what, int error)
{
    throw elf_error(std::string(what) + ": " + std::strerror(error));
}

// Reads up to size bytes into buf; returns how many (fewer only at the end
// of the input).
std::size_t read_fully(int fd, unsigned char *buf, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, buf + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("cannot read", errno);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Closes a file opened by name, unless it is handed on.
struct descriptor {
    int fd;
    bool opened;
    ~descriptor()
    {
        if (opened && fd >= 0)
            ::close(fd);
    }
};

} // namespace

input_file::input_file(const std::string &path)
{
    const bool standard_input = path == "-";
    if (standard_input && standard_input_closed())
        throw elf_error(std::strerror(EBADF));
    descriptor file{standard_input ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC), !standard_input};
    if (file.fd < 0)
        throw elf_error(errno == ENOENT ? "no such file" : std::strerror(errno));
    struct stat st;
    if (::fstat(file.fd, &st) != 0)
        fail("cannot read", errno);
    if (S_ISDIR(st.st_mode))
        throw elf_error("is a directory");
    if (S_ISREG(st.st_mode)) {
        if (static_cast<std::uintmax_t>(st.st_size) > SIZE_MAX)
            throw elf_error("too large to map");
        mtime_ = st.st_mtim;
        map(file.fd, static_cast<std::size_t>(st.st_size));
        fd_ = file.fd;
        owns_fd_ = file.opened;
        file.opened = false;
    } else {
        read_stream(file.fd);
    }
}

input_file::~input_file()
{
    if (mapped_) {
        watch_.reset(); // before the pages it watches go
        ::munmap(data_, size_);
    } else {
        std::free(data_);
    }
    if (owns_fd_)
        ::close(fd_);
}

void input_file::require_unchanged() const
{
    if (!mapped_)
        return;
    struct stat st;
    if (watch_->faulted() || ::fstat(fd_, &st) != 0 ||
        static_cast<std::uintmax_t>(st.st_size) != size_ || st.st_mtim.tv_sec != mtime_.tv_sec ||
        st.st_mtim.tv_nsec != mtime_.tv_nsec)
        throw elf_error("changed while it was being read");
}

void input_file::map(int fd, std::size_t size)
{
    // The magic number first: a huge file that is not ELF is refused
    // without mapping it.
    unsigned char magic[sizeof elf_magic];
    ssize_t got = ::pread(fd, magic, sizeof magic, 0);
    if (got < 0)
        fail("cannot read", errno);
    require_elf_magic(magic, static_cast<std::size_t>(got)); // throws for an empty file
    void *p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
        if (errno == ENOMEM)
            throw std::bad_alloc();
        fail("cannot map", errno);
    }
    try {
        watch_ = std::make_unique<mapping_watch>(p, size);
    } catch (...) {
        ::munmap(p, size);
        throw;
    }
    data_ = static_cast<unsigned char *>(p);
    size_ = size;
    mapped_ = true;
}

void input_file::read_stream(int fd)
{
    // Doubling with realloc: glibc moves large blocks with mremap, so the
    // buffer is never held twice.  Owned here until it is complete, as the
    // destructor does not run when the constructor throws.
    std::size_t capacity = 64 * 1024;
    std::unique_ptr<unsigned char, void (*)(void *)> buffer(
        static_cast<unsigned char *>(std::malloc(capacity)), std::free);
    if (!buffer)
        throw std::bad_alloc();
    std::size_t size = read_fully(fd, buffer.get(), sizeof elf_magic);
    require_elf_magic(buffer.get(), size);
    for (;;) {
        size += read_fully(fd, buffer.get() + size, capacity - size);
        if (size < capacity)
            break;
        if (capacity > stream_limit)
            throw elf_error("more than " + std::to_string(stream_limit >> 20) +
                            " MiB from a pipe or device; save it to a file first");
        capacity = std::min(2 * capacity, stream_limit + 1);
        void *p = std::realloc(buffer.get(), capacity);
        if (!p)
            throw std::bad_alloc();
        buffer.release();
        buffer.reset(static_cast<unsigned char *>(p));
    }
    data_ = buffer.release();
    size_ = size;
}

} // namespace elfcheck
