// SPDX-License-Identifier: MIT
// The words of a table's arrays as a dump prints them: consecutive words
// of one array gathered into runs of a bounded length, each handed on
// whole, so that a line holds one run, however long the array.
#ifndef ELFHASH_TOOLS_REPORT_WORD_RUNS_HPP
#define ELFHASH_TOOLS_REPORT_WORD_RUNS_HPP

#include "table_contents.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace elfhash::cli {

class word_runs {
public:
    using pass_on = std::function<void(word_array array, std::uint64_t first,
                                       const std::vector<std::uint64_t> &words)>;
    word_runs(std::size_t most, pass_on to) : most_(most), to_(std::move(to)) {}
    void add(word_array array, std::uint64_t index, std::uint64_t value);
    // Passes on the run gathered, if any.
    void done();

private:
    std::size_t most_;
    pass_on to_;
    word_array array_ = word_array::bloom;
    std::uint64_t first_ = 0;
    std::vector<std::uint64_t> words_;
};

} // namespace elfhash::cli

#endif
