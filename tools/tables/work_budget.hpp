// SPDX-License-Identifier: MIT
// A bound on the bytes a file's checks hash.  Each name is hashed once per
// table, but a crafted string table can make names of many symbols share
// their bytes (tails are merged: a name may be a suffix of another), so that
// the sum of their lengths grows as the square of the file's size.  The
// budget keeps the work linear whatever the layout: past it the file is
// refused.
#ifndef ELFHASH_TOOLS_TABLES_WORK_BUDGET_HPP
#define ELFHASH_TOOLS_TABLES_WORK_BUDGET_HPP

#include "elf_error.hpp"

#include <atomic>
#include <cstdint>

namespace elfhash::cli {

class work_budget {
public:
    // Bytes per byte of the file, and per symbol checked: a name shorter
    // than 256 bytes never costs more than its entry's share.
    static constexpr std::uint64_t per_file_byte = 4, per_symbol = 256;

    explicit work_budget(std::uint64_t file_size) : limit_(per_file_byte * file_size) {}

    // Each table's symbols add to what the file may cost.
    void allow_symbols(std::uint64_t count) { limit_ += per_symbol * count; }

    // Counts bytes hashed; throws elf_error once they pass the limit.  Safe
    // from several threads.
    void spend(std::uint64_t bytes)
    {
        std::uint64_t total = spent_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        if (total > limit_)
            throw elf_error("its names share their bytes so much that hashing them would cost "
                            "more than " + str(limit_) + " bytes, " + str(per_file_byte) +
                            " for each byte of the file and " + str(per_symbol) +
                            " for each symbol: the string table makes many names suffixes of "
                            "long ones");
    }
    std::uint64_t spent() const { return spent_.load(std::memory_order_relaxed); }

private:
    std::uint64_t limit_;
    std::atomic<std::uint64_t> spent_{0};
};

} // namespace elfhash::cli

#endif
