// SPDX-License-Identifier: MIT
// A bound on the work a file's checks do.  Each name is hashed once per
// table, but a crafted string table can make names of many symbols share
// their bytes (tails are merged: a name may be a suffix of another), so that
// the sum of their lengths grows as the square of the file's size; and many
// symbol tables can share version tables whose sizes differ.  The budget
// keeps the work linear whatever the layout: past it the file is refused.
// A floor keeps any small file from being refused: at most a few tens of
// milliseconds of work.
#ifndef ELFHASH_TOOLS_TABLES_WORK_BUDGET_HPP
#define ELFHASH_TOOLS_TABLES_WORK_BUDGET_HPP

#include "elf_error.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace elfhash::cli {

// A file whose checks would cost more than its budget: the whole file's
// verdict, never one table's, however the work was spread over them.
class budget_error : public elf_error {
public:
    using elf_error::elf_error;
};

// What the work is spent on, for the message that refuses a file.
enum class work : unsigned char {
    hashing_names,    // bytes of names hashed
    reading_versions, // bytes of version chains and their names read
};

class work_budget {
public:
    // Bytes per byte of the file, and per symbol checked: a name shorter
    // than 256 bytes never costs more than its entry's share.  And the
    // least any file may cost, 64 MiB.
    static constexpr std::uint64_t per_file_byte = 4, per_symbol = 256,
                                   floor = std::uint64_t{64} << 20;

    explicit work_budget(std::uint64_t file_size) : limit_(per_file_byte * file_size) {}

    // Each table's symbols add to what the file may cost.
    void allow_symbols(std::uint64_t count) { limit_ += per_symbol * count; }

    // Counts the work; throws budget_error once it passes the limit.  Safe
    // from several threads.
    void spend(std::uint64_t bytes, work what = work::hashing_names)
    {
        std::uint64_t total = spent_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        if (total > limit())
            refuse(what);
    }
    std::uint64_t spent() const { return spent_.load(std::memory_order_relaxed); }
    std::uint64_t limit() const { return std::max(limit_, floor); }
    // What the file's size and symbols allow, without the floor.
    std::uint64_t allowed() const { return limit_; }

private:
    [[noreturn]] void refuse(work what) const
    {
        const std::string cost = "would cost more than " + str(limit()) + " bytes, " +
                                 str(per_file_byte) + " for each byte of the file and " +
                                 str(per_symbol) + " for each symbol (at least " +
                                 str(floor >> 20) + " MiB)";
        if (what == work::reading_versions)
            throw budget_error("its symbol tables share version tables of so many sizes that "
                            "reading them " + cost + ": the version tables overlap");
        throw budget_error("its names share their bytes so much that hashing them " + cost +
                        ": the string table makes many names suffixes of long ones");
    }

    std::uint64_t limit_;
    std::atomic<std::uint64_t> spent_{0};
};

} // namespace elfhash::cli

#endif
