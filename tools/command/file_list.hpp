// SPDX-License-Identifier: MIT
// The files a run checks, in the order of their reports: the operands and,
// with --recursive, the files below each directory operand, each
// directory's entries in bytewise order of their names.  A file (device and
// inode) comes once, under the first name that reaches it.  A path of the
// walk that matches an exclusion is passed over, a directory with all below
// it.  The walk is
// lazy: it holds the entries of the directories it is in, not the tree.
#ifndef ELFHASH_TOOLS_COMMAND_FILE_LIST_HPP
#define ELFHASH_TOOLS_COMMAND_FILE_LIST_HPP

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>

namespace elfhash::cli {

struct listed_file {
    std::string path;
    bool found_in_walk = false; // rather than named on the command line
    std::string problem;        // why it cannot be read, if the walk knows
};

class file_list {
public:
    // excludes: globs, each matched as grep -r matches its --exclude, against
    // the path as the walk spells it or any part of it that follows a '/'.
    file_list(std::vector<std::string> operands, bool recursive,
              std::vector<std::string> excludes = {});

    // The next file; false after the last.
    bool next(listed_file &file);

private:
    struct directory {
        std::string path; // ending in '/'
        std::vector<std::pair<std::string, unsigned char>> entries; // name, d_type
        std::size_t next = 0;
    };
    // Whether the file has not come before; true for one that cannot be
    // identified, whose reading will tell what is wrong.
    bool first_time(const struct stat &st);
    // Starts a walk of the directory; false, with problem set, if it cannot be read.
    bool enter(const std::string &path, std::string &problem);
    bool excluded(const std::string &path) const;

    std::vector<std::string> operands_;
    std::size_t next_operand_ = 0;
    bool recursive_;
    std::vector<std::string> excludes_;
    std::vector<directory> walks_; // the directories the walk is in, innermost last
    std::set<std::pair<dev_t, ino_t>> seen_;
};

} // namespace elfhash::cli

#endif
