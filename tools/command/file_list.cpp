// SPDX-License-Identifier: MIT
#include "file_list.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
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
    return seen_.insert({st.st_dev, st.st_ino}).second;
}

bool file_list::enter(const std::string &path, std::string &problem)
{
    DIR *d = ::opendir(path.c_str());
    if (!d) {
        problem = std::strerror(errno);
        return false;
    }
    directory dir{path.back() == '/' ? path : path + '/', {}, 0};
    errno = 0;
    while (const dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            dir.entries.emplace_back(e->d_name, e->d_type);
        errno = 0;
    }
    int error = errno;
    ::closedir(d);
    if (error != 0) {
        problem = std::strerror(error);
        return false;
    }
    // std::string compares as unsigned bytes, whatever the locale.
    std::sort(dir.entries.begin(), dir.entries.end());
    walks_.push_back(std::move(dir));
    return true;
}

bool file_list::next(listed_file &file)
{
    struct stat st;
    std::string problem;
    for (;;) {
        if (!walks_.empty()) {
            directory &dir = walks_.back();
            if (dir.next == dir.entries.size()) {
                walks_.pop_back();
                continue;
            }
            const auto &[name, type] = dir.entries[dir.next++];
            std::string path = dir.path + name;
            if (excluded(path))
                continue;
            bool link = type == DT_LNK;
            if (type == DT_UNKNOWN) {
                if (::lstat(path.c_str(), &st) != 0)
                    continue;
                link = S_ISLNK(st.st_mode);
            }
            // Gone since it was listed, or a link to nothing: not a file.
            if (::stat(path.c_str(), &st) != 0)
                continue;
            // Links to directories are not followed, so that no walk
            // leaves its tree; devices, pipes and sockets are passed over.
            if (S_ISDIR(st.st_mode) && !link && first_time(st) && !enter(path, problem)) {
                file = {path, true, problem};
                return true;
            }
            if (S_ISREG(st.st_mode) && first_time(st)) {
                file = {path, true, {}};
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
            file = {path, false, {}};
            return true;
        }
        if (!first_time(st))
            continue;
        if (!recursive_ || !S_ISDIR(st.st_mode)) {
            file = {path, false, {}};
            return true;
        }
        if (!enter(path, problem)) {
            file = {path, false, problem};
            return true;
        }
    }
}

} // namespace elfhash::cli
