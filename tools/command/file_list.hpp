// SPDX-License-Identifier: MIT
// The files a run checks, in the order of their reports: the operands and,
// with --recursive, the files below each directory operand, each
// directory's entries in bytewise order of their names.  A file (device and
// inode) comes once, under the first name that reaches it.  What is below a
// directory is examined, opened and checked relative to the directory held
// open, so that nothing swapped in meanwhile leads outside the tree, and an
// entry that cannot be examined is listed with its problem, never passed
// over.  A path of the
// walk that matches an exclusion is passed over, a directory with all below
// it.  The walk is
// lazy: it holds the entries of the directories it is in, not the tree.
#ifndef ELFHASH_TOOLS_COMMAND_FILE_LIST_HPP
#define ELFHASH_TOOLS_COMMAND_FILE_LIST_HPP

#include "directory.hpp"
#include "file_identities.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>

namespace elfhash::cli {

struct listed_file {
    std::string path;
    bool found_in_walk = false; // rather than named on the command line
    std::string problem;        // why it cannot be read, if the walk knows
    // Of a file found in a walk: the directory it is in, and its name
    // there, which it is opened by.
    std::shared_ptr<const directory> in;
    std::string name;
    // What path names, when it is a symbolic link: the link's contents.
    std::string names;
};

class file_list {
public:
    // excludes: globs, each matched as grep -r matches its --exclude, against
    // the path as the walk spells it or any part of it that follows a '/'.
    file_list(std::vector<std::string> operands, bool recursive,
              std::vector<std::string> excludes = {});

    // The next file; false after the last.
    bool next(listed_file &file);
    // The files met so far, which a file made meanwhile joins.
    file_identities &met() { return met_; }

private:
    struct walk {
        std::string path; // ending in '/'
        std::shared_ptr<const directory> open;
        std::vector<directory::entry> entries;
        std::size_t next = 0;
    };
    // Whether the file has not come before; true for one that cannot be
    // identified, whose reading will tell what is wrong.
    bool first_time(const struct stat &st);
    // Starts a walk of the directory, opened by `open`; false, with problem
    // set, if it cannot be opened or read.
    template <class Open>
    bool enter(const std::string &path, Open open, std::string &problem);
    bool excluded(const std::string &path) const;

    std::vector<std::string> operands_;
    std::size_t next_operand_ = 0;
    bool recursive_;
    std::vector<std::string> excludes_;
    std::vector<walk> walks_; // the directories the walk is in, innermost last
    file_identities met_;
};

} // namespace elfhash::cli

#endif
