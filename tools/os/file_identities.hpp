// SPDX-License-Identifier: MIT
// The files a run has met, by device and inode, shared by the walk that
// lists them and the replacements that make new ones: a file fixed early
// is a new inode, which a later operand or directory that reaches it must
// not take for a file not yet met.
#ifndef ELFHASH_TOOLS_OS_FILE_IDENTITIES_HPP
#define ELFHASH_TOOLS_OS_FILE_IDENTITIES_HPP

#include <mutex>
#include <set>
#include <utility>
#include <sys/types.h>

namespace elfhash::cli {

class file_identities {
public:
    // Adds it; false if it was there.
    bool insert(dev_t dev, ino_t ino);
    void erase(dev_t dev, ino_t ino);

private:
    std::mutex mutex_;
    std::set<std::pair<dev_t, ino_t>> met_;
};

} // namespace elfhash::cli

#endif
