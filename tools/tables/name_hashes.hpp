// SPDX-License-Identifier: MIT
// The names of a symbol table as one check needs them: hashed by one
// table's hash function, and measured for the report.  A long name that
// many symbols share (thousands may share one of 256 KiB) is hashed and
// measured once, by its offset, so that the work stays linear in the file's
// size.  One shorter than 256 bytes is hashed each time: at most 256 bytes
// of work for each symbol entry, and cheaper than a look-up by offset.
// What the hashing costs is counted against the file's budget.
#ifndef ELFHASH_TOOLS_TABLES_NAME_HASHES_HPP
#define ELFHASH_TOOLS_TABLES_NAME_HASHES_HPP

#include "hash_function.hpp"
#include "symbol_table.hpp"
#include "work_budget.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <memory_resource>
#include <unordered_map>

namespace elfhash::cli {

class name_hashes {
public:
    // also: a second function to hash each name by, as hash() reads it.
    // memory: where the long names' records are kept.
    name_hashes(const symbol_table &symbols, name_hash function, work_budget &budget,
                std::optional<name_hash> also = std::nullopt,
                std::pmr::memory_resource *memory = std::pmr::get_default_resource())
        : symbols_(symbols), hash_(function), also_(also), budget_(budget), long_names_(memory)
    {
    }
    // The hash by the function; with `also`, the other hash goes to *other.
    // Throws elf_error as symbol_table::name does.
    std::uint32_t hash(std::size_t symbol, std::uint32_t *other = nullptr)
    {
        symbols_.name(symbol);
        return hash_at(symbols_.name_offset(symbol), other);
    }
    // The same of the name at an offset that symbol_table::name accepted.
    std::uint32_t hash_at(std::uint32_t offset, std::uint32_t *other = nullptr);
    std::string_view name(std::size_t symbol);
    // Counts what is left uncounted; throws elf_error past the budget.
    void settle()
    {
        budget_.spend(unsettled_);
        unsettled_ = 0;
    }

private:
    static constexpr std::size_t short_name = 256;
    // Bytes hashed are counted in the budget in lumps of this many.
    static constexpr std::uint64_t lump = 64 * 1024;
    void spend(std::uint64_t bytes)
    {
        if ((unsettled_ += bytes) >= lump)
            settle();
    }

    struct long_name {
        std::size_t length;
        std::uint32_t hash, other;
        bool hashed;
    };
    long_name &long_name_at(std::uint32_t offset, const char *name);

    const symbol_table &symbols_;
    name_hash hash_;
    std::optional<name_hash> also_;
    work_budget &budget_;
    std::uint64_t unsettled_ = 0;
    std::pmr::unordered_map<std::uint32_t, long_name> long_names_; // by offset
};

} // namespace elfhash::cli

#endif
