// SPDX-License-Identifier: MIT
#include "word_runs.hpp"

namespace elfhash::cli {

// Extends a run word by word until one does not fit; a final done() passes on the last run.
void word_runs::add(word_array array, std::uint64_t index, std::uint64_t value)
{
    // With most_ at 8, a run of words 0 to 7 is passed on when word 8 arrives.
    if (!words_.empty() &&
        (array != array_ || index != first_ + words_.size() || words_.size() == most_))
        done();
    if (words_.empty()) {
        array_ = array;
        first_ = index;
    }
    words_.push_back(value);
}

void word_runs::done()
{
    if (words_.empty())
        return;
    to_(array_, first_, words_);
    words_.clear();
}

} // namespace elfhash::cli
