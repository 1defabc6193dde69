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
#include <memory>
#include <vector>

namespace elfhash::cli {

class bucket_marks {
public:
    // where: the table, as messages name it; entry: what messages call an
    // entry ("symbol", "position").  Throws elf_error for more entries than
    // a table's 32-bit words count.
    bucket_marks(std::size_t entries, const region &where, const char *entry = "symbol");
    // Throws elf_error if the entry was reached before.  Inline, as the
    // walks reach every entry.
    void reach(std::size_t entry, std::uint64_t bucket)
    {
        if (from_[entry] != 0)
            refuse(entry, bucket);
        from_[entry] = static_cast<std::uint32_t>(bucket + 1);
        order_[entry] = reached_++;
    }
    bool reached_from(std::size_t entry, std::uint64_t bucket) const
    {
        return from_[entry] == bucket + 1;
    }
    // How many entries the walks reached before this one.
    std::size_t order(std::size_t entry) const { return order_[entry]; }

private:
    [[noreturn]] void refuse(std::size_t entry, std::uint64_t bucket) const;

    // Four bytes an entry each, as a table's words are: buckets are counted
    // by 32 bits.  The order is written as each entry is reached, and read
    // only of those reached, so it is not cleared first: the walks touch
    // its pages as they reach them.
    std::vector<std::uint32_t> from_; // bucket + 1, or 0
    std::unique_ptr<std::uint32_t[]> order_;
    std::uint32_t reached_ = 0;
    region where_;
    const char *entry_;
};

} // namespace elfhash::cli

#endif
