// A symbol table with its string table, both checked to be inside the file,
// and its names read only once their terminating zero is found.
#ifndef ELFHASH_TOOLS_SYMBOL_TABLE_HPP
#define ELFHASH_TOOLS_SYMBOL_TABLE_HPP

#include "elf_file.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace elfcheck {

class symbol_table {
public:
    // Throws elf_error unless table is a symbol table whose entries and
    // linked string table lie inside the file.
    symbol_table(const elf_file &file, const section &table);

    std::size_t size() const { return count_; }

    // Loaders look up every symbol but the local ones (binding STB_LOCAL).
    bool looked_up(std::size_t i) const;

    // The name of symbol i; throws elf_error if its offset lies outside the
    // string table or no zero ends it there.
    const char *name(std::size_t i) const;

private:
    const unsigned char *entry(std::size_t i) const;

    const elf_file &file_;
    const section &table_;
    const section &strings_;
    const unsigned char *syms_;
    const unsigned char *strs_;
    std::size_t count_;
};

// The names of the symbols a loader looks up in the file's dynamic symbol
// tables (SHT_DYNSYM).
std::vector<std::string> dynamic_symbol_names(const elf_file &file);

} // namespace elfcheck

#endif
