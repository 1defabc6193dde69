// SPDX-License-Identifier: MIT
// A symbol table with its string table, both checked to be inside the file,
// and its names handed out only when a zero ends them inside the string
// table.  It keeps no state but what it is made with, so that tables of a
// file checked at the same time can share it.
#ifndef ELFHASH_TOOLS_SYMBOL_TABLE_HPP
#define ELFHASH_TOOLS_SYMBOL_TABLE_HPP

#include "elf_file.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <cstring>
#include <vector>

namespace elfcheck {

struct symbol {
    std::uint32_t name; // offset in the string table
    std::uint64_t value;
    std::uint64_t size;
    unsigned char info; // binding << 4 | type
    std::uint32_t shndx;
};

class symbol_table {
public:
    // Throws elf_error unless table is a symbol table whose entries and
    // linked string table lie inside the file.
    symbol_table(const elf_file &file, const section &table);

    const section &table() const { return table_; }
    std::size_t size() const { return count_; }
    symbol at(std::size_t i) const;

    // The small accessors are inline: the checks call them for every
    // symbol.

    // Loaders look up every symbol but the local ones (binding STB_LOCAL),
    // and symbol 0, which stands for none.
    bool looked_up(std::size_t i) const
    {
        return i != 0 && (entry(i)[file_.fields().st_info] >> 4) != 0;
    }
    // ... and find only those defined in a section of the file.
    bool defined(std::size_t i) const
    {
        return looked_up(i) && file_.read(entry(i) + file_.fields().st_shndx, 2) != 0;
    }

    std::uint32_t name_offset(std::size_t i) const
    {
        return static_cast<std::uint32_t>(file_.read(entry(i), 4)); // st_name
    }
    // The zero-terminated name of symbol i; throws elf_error if its offset
    // lies outside the string table or no zero ends it there.  Costs the
    // same whatever the name's length.
    const char *name(std::size_t i) const
    {
        std::uint32_t offset = name_offset(i);
        if (offset >= terminated_below_)
            bad_name(i, offset);
        return reinterpret_cast<const char *>(strs_ + offset);
    }
    // A hint that name(i) will be asked for soon.
    void prefetch_name(std::size_t i) const
    {
        std::uint32_t offset = name_offset(i);
        if (offset < terminated_below_)
            __builtin_prefetch(strs_ + offset);
    }
    // Whether symbol i is named name; costs no more than name's length.
    bool name_is(std::size_t i, std::string_view name) const
    {
        const char *p = this->name(i);
        return std::strncmp(p, name.data(), name.size()) == 0 && p[name.size()] == 0;
    }

private:
    const unsigned char *entry(std::size_t i) const
    {
        return syms_ + i * static_cast<std::size_t>(table_.entsize);
    }
    [[noreturn]] void bad_name(std::size_t i, std::uint64_t offset) const;

    const elf_file &file_;
    section table_;
    section strings_;
    const unsigned char *syms_;
    const unsigned char *strs_;
    std::size_t count_;
    // One past the last zero of the string table: a name starting below it
    // ends inside the table.
    std::uint64_t terminated_below_;
};

// The names of the symbols a loader looks up in the file's dynamic symbol
// tables (SHT_DYNSYM).
std::vector<std::string> dynamic_symbol_names(const elf_file &file);

} // namespace elfcheck

#endif
