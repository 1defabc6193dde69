// A symbol table with its string table, both checked to be inside the file,
// and its names handed out only when a zero ends them inside the string
// table.
#ifndef ELFHASH_TOOLS_SYMBOL_TABLE_HPP
#define ELFHASH_TOOLS_SYMBOL_TABLE_HPP

#include "elf_file.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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
    // Names shorter than this are measured each time they are asked for: it
    // costs no more than reading their symbol entry.
    static constexpr std::size_t short_name = 64;

    // Throws elf_error unless table is a symbol table whose entries and
    // linked string table lie inside the file.
    symbol_table(const elf_file &file, const section &table);

    const section &table() const { return table_; }
    std::size_t size() const { return count_; }
    symbol at(std::size_t i) const;

    // Loaders look up every symbol but the local ones (binding STB_LOCAL),
    // and symbol 0, which stands for none.
    bool looked_up(std::size_t i) const;
    // ... and find only those defined in a section of the file.
    bool defined(std::size_t i) const;

    // The zero-terminated name of symbol i; throws elf_error if its offset
    // lies outside the string table or no zero ends it there.  Costs the
    // same whatever the name's length.
    const char *name(std::size_t i) const;
    std::uint32_t name_offset(std::size_t i) const;
    // The same name with its length; long names are measured only once.
    std::string_view name_view(std::size_t i) const;

private:
    const unsigned char *entry(std::size_t i) const;

    const elf_file &file_;
    section table_;
    section strings_;
    const unsigned char *syms_;
    const unsigned char *strs_;
    std::size_t count_;
    // One past the last zero of the string table: a name starting below it
    // ends inside the table.
    std::uint64_t terminated_below_;
    mutable std::unordered_map<std::uint32_t, std::size_t> long_name_lengths_;
};

// The names of the symbols a loader looks up in the file's dynamic symbol
// tables (SHT_DYNSYM).
std::vector<std::string> dynamic_symbol_names(const elf_file &file);

} // namespace elfcheck

#endif
