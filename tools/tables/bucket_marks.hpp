// SPDX-License-Identifier: MIT
// Which bucket's walk reached each symbol of a table.  A symbol is reached
// from one bucket at most: a SysV chain[] gives each symbol one successor,
// and GNU runs are disjoint, so a second bucket reaching a symbol would walk
// the same symbols again, and a bucket reaching it twice loops.  Refusing
// both keeps all the walks of a table together linear in its size.
#ifndef ELFHASH_TOOLS_TABLES_BUCKET_MARKS_HPP
#define ELFHASH_TOOLS_TABLES_BUCKET_MARKS_HPP

#include "region.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace elfhash::cli {

class bucket_marks {
public:
    // where: the table, as messages name it.
    bucket_marks(std::size_t symbols, const region &where)
        : from_(symbols, 0), order_(symbols, 0), where_(where)
    {
    }
    // Throws elf_error if symbol was reached before.
    void reach(std::size_t symbol, std::uint64_t bucket);
    bool reached_from(std::size_t symbol, std::uint64_t bucket) const
    {
        return from_[symbol] == bucket + 1;
    }
    // How many symbols the walks reached before this one.
    std::size_t order(std::size_t symbol) const { return order_[symbol]; }

private:
    std::vector<std::uint64_t> from_; // bucket + 1, or 0
    std::vector<std::size_t> order_;
    std::size_t reached_ = 0;
    region where_;
};

} // namespace elfhash::cli

#endif
