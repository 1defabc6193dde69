// SPDX-License-Identifier: MIT
// Which bucket's walk reached each entry of a table: its symbols, or a MIPS
// xhash table's positions.  An entry is reached from one bucket at most: a
// SysV chain[] gives each symbol one successor, and GNU runs are disjoint,
// so a second bucket reaching an entry would walk the same entries again,
// and a bucket reaching it twice loops.  Refusing both keeps all the walks
// of a table together linear in its size.
#ifndef ELFHASH_TOOLS_TABLES_BUCKET_MARKS_HPP
#define ELFHASH_TOOLS_TABLES_BUCKET_MARKS_HPP

#include "region.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace elfhash::cli {

class bucket_marks {
public:
    // where: the table, as messages name it; entry: what messages call an
    // entry ("symbol", "position").
    bucket_marks(std::size_t entries, const region &where, const char *entry = "symbol")
        : from_(entries, 0), order_(entries, 0), where_(where), entry_(entry)
    {
    }
    // Throws elf_error if the entry was reached before.
    void reach(std::size_t entry, std::uint64_t bucket);
    bool reached_from(std::size_t entry, std::uint64_t bucket) const
    {
        return from_[entry] == bucket + 1;
    }
    // How many entries the walks reached before this one.
    std::size_t order(std::size_t entry) const { return order_[entry]; }

private:
    std::vector<std::uint64_t> from_; // bucket + 1, or 0
    std::vector<std::size_t> order_;
    std::size_t reached_ = 0;
    region where_;
    const char *entry_;
};

} // namespace elfhash::cli

#endif
