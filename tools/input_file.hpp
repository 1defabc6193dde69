// SPDX-License-Identifier: MIT
// The bytes of a file named on the command line, or of standard input ("-").
// A regular file is mapped, not copied: only the pages the check reads are
// ever loaded, whatever the file's size.  Pipes and devices cannot be mapped,
// so they are read into memory, up to stream_limit bytes.
//
// Another process may truncate or rewrite a mapped file while it is read;
// require_unchanged() tells, so that nothing read of it is reported then.
#ifndef ELFHASH_TOOLS_INPUT_FILE_HPP
#define ELFHASH_TOOLS_INPUT_FILE_HPP

#include "mapping_watch.hpp"

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>

namespace elfcheck {

// The most read from standard input, a pipe or a device: 256 MiB.
constexpr std::size_t stream_limit = std::size_t{256} << 20;

class input_file {
public:
    // Throws elf_error saying why the file cannot be used: missing, a
    // directory, unreadable, over stream_limit, or (checked before anything
    // else is read) not starting as an ELF file does.
    explicit input_file(const std::string &path);
    ~input_file();
    input_file(const input_file &) = delete;
    input_file &operator=(const input_file &) = delete;

    const unsigned char *data() const { return data_; }
    std::size_t size() const { return size_; }

    // Throws elf_error "changed while it was being read" if a read of the
    // mapped file went past its end, or its size or modification time is
    // no longer what it was when it was mapped.  Call it after reading and
    // before reporting: the bytes read may have been zeros standing in for
    // the file's.  A stream is a copy, which nothing changes.
    void require_unchanged() const;

private:
    void map(int fd, std::size_t size);
    void read_stream(int fd);

    unsigned char *data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    // Of a mapped file: kept open to ask it for its size and time again.
    int fd_ = -1;
    bool owns_fd_ = false; // not standard input
    std::timespec mtime_{};
    std::unique_ptr<mapping_watch> watch_;
};

} // namespace elfcheck

#endif
