// SPDX-License-Identifier: MIT
#include "file_identities.hpp"

namespace elfhash::cli {

// One mutex guards the set, so of several threads inserting the same pair just one gets true.
bool file_identities::insert(dev_t dev, ino_t ino)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return met_.insert({dev, ino}).second;
}

void file_identities::erase(dev_t dev, ino_t ino)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Erasing a pair that is not there does nothing.
    met_.erase({dev, ino});
}

} // namespace elfhash::cli
