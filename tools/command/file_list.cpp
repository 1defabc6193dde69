// SPDX-License-Identifier: MIT
#include "file_list.hpp"

#include "input_error.hpp"
#include "link_target.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace elfhash::cli {

file_list::file_list(std::vector<std::string> operands, bool recursive,
                     std::vector<std::string> excludes)
    : operands_(std::move(operands)), recursive_(recursive), excludes_(std::move(excludes))
{
}

bool file_list::excluded(const std::string &path) const
{
    for (const std::string &glob : excludes_) {
        // The whole path, then each part of it after a '/'.
        for (std::size_t from = 0;;) {
            if (path[from] != '/' && ::fnmatch(glob.c_str(), path.c_str() + from, 0) == 0)
                return true;
            std::size_t slash = path.find('/', from);
            if (slash == std::string::npos || slash + 1 >= path.size())
                break;
            from = slash + 1;
        }
    }
    return false;
}

bool file_list::first_time(const struct stat &st)
{
    return met_.insert(st.st_dev, st.st_ino);
}

template <class Open>
bool file_list::enter(const std::string &path, Open open, std::string &problem)
{
    try {
        walk w{path.back() == '/' ? path : path + '/', open(), {}, 0};
        if (!first_time(w.open->status()))
            return true; // reached before: nothing to walk
        w.entries = w.open->entries();
        walks_.push_back(std::move(w));
        return true;
    } catch (const input_error &e) {
        problem = e.what();
        return false;
    }
}

bool file_list::next(listed_file &file)
{
    struct stat st;
    std::string problem;
    for (;;) {
        if (!walks_.empty()) {
            walk &dir = walks_.back();
            if (dir.next == dir.entries.size()) {
                walks_.pop_back();
                continue;
            }
            const directory::entry &e = dir.entries[dir.next++];
            std::string path = dir.path + e.name;
            if (excluded(path))
                continue;
            bool link = e.type == DT_LNK;
            int error = 0;
            if (e.type == DT_UNKNOWN && (error = dir.open->examine(e.name, false, st)) == 0)
                link = S_ISLNK(st.st_mode);
            if (error == 0)
                error = dir.open->examine(e.name, true, st);
            // Gone since it was listed, or a link to nothing: not a file.
            // Anything else that keeps it from being examined is its problem.
            if (error == ENOENT)
                continue;
            if (error != 0) {
                file = {path, true, std::strerror(error), nullptr, {}, {}};
                return true;
            }
            // Links to directories are not followed, so that no walk
            // leaves its tree; devices, pipes and sockets are passed over.
            if (S_ISDIR(st.st_mode) && !link) {
                std::shared_ptr<const directory> in = dir.open;
                if (!enter(path, [&] { return in->open_below(e.name); }, problem)) {
                    file = {path, true, problem, nullptr, {}, {}};
                    return true;
                }
                continue;
            }
            if (S_ISREG(st.st_mode) && first_time(st)) {
                file = {path, true, {}, dir.open, e.name,
                        link ? link_target(dir.open->descriptor(), e.name) : std::string()};
                return true;
            }
            continue;
        }
        if (next_operand_ == operands_.size())
            return false;
        const std::string &path = operands_[next_operand_++];
        if (excluded(path))
            continue;
        // Standard input, and what cannot be found, are read where named:
        // reading tells what is wrong.
        if (path == "-" || ::stat(path.c_str(), &st) != 0) {
            file = {path, false, {}, nullptr, {}, {}};
            return true;
        }
        if (!recursive_ || !S_ISDIR(st.st_mode)) {
            if (first_time(st)) {
                file = {path, false, {}, nullptr, {}, link_target(AT_FDCWD, path)};
                return true;
            }
            continue;
        }
        if (!enter(path, [&] { return directory::open(path); }, problem)) {
            file = {path, false, problem, nullptr, {}, {}};
            return true;
        }
    }
}

} // namespace elfhash::cli
