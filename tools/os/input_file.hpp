// SPDX-License-Identifier: MIT
// The bytes of a file named on the command line, or of standard input ("-").
// A regular file is mapped, not copied: only the pages the check reads are
// ever loaded, whatever the file's size; but a small one is read.  Pipes and devices cannot be
// mapped, so they are read into memory, up to stream_limit bytes.
//
// A file is opened, its first bytes looked at (start), and only then loaded:
// a huge file that is not what the caller wants is never mapped or read.
//
// Another process may truncate or rewrite a mapped file while it is read;
// require_unchanged() tells, so that nothing read of it is reported then.
#ifndef ELFHASH_TOOLS_OS_INPUT_FILE_HPP
#define ELFHASH_TOOLS_OS_INPUT_FILE_HPP

#include "directory.hpp"
#include "mapping_watch.hpp"

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace elfhash::cli {

// The most read from standard input, a pipe or a device: 256 MiB.
constexpr std::size_t stream_limit = std::size_t{256} << 20;
// Regular files up to this size are read rather than mapped: for a small
// file a copy costs less than the mapping's faults and its unmapping, which
// in a process of several threads interrupts each of them.
constexpr std::size_t copy_limit = std::size_t{256} << 10;

class input_file {
public:
    // Opens the file; throws input_error saying why it cannot be used:
    // missing, a directory, unreadable.
    explicit input_file(const std::string &path);
    // Opens `name` in the directory, where a walk found a regular file (a
    // link to one is followed), without waiting: throws input_error if it
    // is no longer one, so that a pipe or a device swapped in meanwhile is
    // refused at once rather than waited on.
    input_file(const directory &in, const std::string &name);
    ~input_file();
    input_file(const input_file &) = delete;
    input_file &operator=(const input_file &) = delete;

    // The file's first bytes, up to n of them (fewer only if the file is
    // shorter); n must not grow from one call to the next.  Throws
    // input_error if they cannot be read.
    std::string_view start(std::size_t n);
    // How a mapping goes once the file is done with.  The kernel flushes a
    // mapping it unmaps from the TLB of each processor the process's
    // threads ran on, interrupting each, at every call: where other threads
    // map and read files meanwhile, a thread's small files are unmapped in
    // batches; alone, each goes at once, and its pages with it.
    enum class unmapping { at_once, in_batches };

    // Maps the file, or reads the rest of a stream; throws input_error for
    // a stream over stream_limit, std::bad_alloc when memory runs out.
    void load(unmapping how = unmapping::at_once);

    const unsigned char *data() const { return data_; }
    // Whether data() is a mapping of the file, not a copy.
    bool mapped() const { return mapped_; }
    std::size_t size() const { return size_; }

    // The open file, and what fstat said of it when it was opened.
    int descriptor() const { return fd_; }
    bool regular() const { return regular_; }
    const struct stat &status() const { return status_; }

    // Throws changed_error if a read of the mapped file went past its end,
    // or its size or modification time is no longer what it was when it
    // was mapped.  Call it after reading and before reporting: the bytes
    // read may have been zeros standing in for the file's.  A stream is a
    // copy, which nothing changes.
    void require_unchanged() const;

private:
    // Takes the open descriptor, and learns what it is.
    void adopt(int fd, bool owned);
    void read_copy();
    void read_stream();

    int fd_ = -1;
    bool owns_fd_ = false; // not standard input
    bool regular_ = false;
    struct stat status_ = {};
    std::size_t file_size_ = 0; // of a regular file, when it was opened
    std::timespec mtime_{};
    // Of a stream: what has been read, with room for more.
    std::unique_ptr<unsigned char, void (*)(void *)> buffer_{nullptr, nullptr};
    std::size_t capacity_ = 0;
    std::size_t started_ = 0; // bytes of a regular file that start() read
    unsigned char first_[16] = {};

    unsigned char *data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    // Of a regular file read rather than mapped: the memory it is in,
    // which goes back to the thread for its next file.
    unsigned char *copy_ = nullptr;
    std::size_t copy_capacity_ = 0;
    std::unique_ptr<mapping_watch> watch_;
};

// Frees the memory the calling thread keeps for the copy of its next small
// file: a thread that loads files calls it before it ends.
void free_spare_copy() noexcept;

// Gives back the pages wholly inside [start, start + size), bytes of a
// mapped input_file that were read and are done with: a later read maps
// them again from the file.  Never for the bytes of a copy, which would be
// lost.
void release_mapped_pages(const unsigned char *start, std::size_t size) noexcept;

} // namespace elfhash::cli

#endif
