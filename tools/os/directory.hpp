// SPDX-License-Identifier: MIT
// A directory of a walk, held open: its entries are listed at once, and
// what they name is examined and opened relative to its descriptor, never
// by a path, so that a directory swapped for a link meanwhile, or a path
// too long for the system, cannot lead the walk elsewhere or hide a file.
#ifndef ELFHASH_TOOLS_OS_DIRECTORY_HPP
#define ELFHASH_TOOLS_OS_DIRECTORY_HPP

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace elfhash::cli {

class directory {
public:
    struct entry {
        std::string name;
        unsigned char type; // d_type: DT_DIR, DT_LNK, ..., or DT_UNKNOWN
    };

    // The directory a path names, as given on the command line: a link to
    // one is followed.  Throws input_error.
    static std::shared_ptr<const directory> open(const std::string &path);
    // The directory `name` in this one; throws input_error if it is not
    // one, or is a symbolic link, now.
    std::shared_ptr<const directory> open_below(const std::string &name) const;

    ~directory();
    directory(const directory &) = delete;
    directory &operator=(const directory &) = delete;

    int descriptor() const { return fd_; }
    // Of the open directory.
    const struct stat &status() const { return status_; }
    // Its entries but "." and "..", in bytewise order of their names;
    // throws input_error if they cannot be read.
    std::vector<entry> entries() const;
    // The status of what `name` is in it (follow: of what a link leads
    // to); 0, or the error.
    int examine(const std::string &name, bool follow, struct stat &st) const;

private:
    explicit directory(int fd);

    int fd_;
    struct stat status_;
};

} // namespace elfhash::cli

#endif
