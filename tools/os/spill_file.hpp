// SPDX-License-Identifier: MIT
// A file for what does not fit in memory: unnamed, in the directory of
// temporary files ($TMPDIR, else /tmp), and gone once it is closed, however
// the process ends.
#ifndef ELFHASH_TOOLS_OS_SPILL_FILE_HPP
#define ELFHASH_TOOLS_OS_SPILL_FILE_HPP

#include <cstddef>
#include <functional>
#include <string_view>

namespace elfhash::cli {

class spill_file {
public:
    // Throws write_error if no such file can be made.
    spill_file();
    ~spill_file();
    spill_file(const spill_file &) = delete;
    spill_file &operator=(const spill_file &) = delete;

    // Adds the bytes at the end; throws write_error if they cannot be written.
    void append(std::string_view bytes);
    // Hands each(piece) everything appended, in order, in pieces of at most
    // 64 KiB; throws write_error if it cannot be read back.
    void replay(const std::function<void(std::string_view)> &each);

private:
    int fd_;
};

} // namespace elfhash::cli

#endif
