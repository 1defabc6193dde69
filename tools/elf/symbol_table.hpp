// SPDX-License-Identifier: MIT
// A symbol table with its string table, both checked to be inside the file,
// and its names handed out only when a zero ends them inside the string
// table.  It keeps no state but what it is made with, so that tables of a
// file checked at the same time can share it.
#ifndef ELFHASH_TOOLS_ELF_SYMBOL_TABLE_HPP
#define ELFHASH_TOOLS_ELF_SYMBOL_TABLE_HPP

#include "elf_file.hpp"
#include "relocations.hpp"
#include "string_table.hpp"
#include "symbol_versions.hpp"

#include <elfhash/symbol_view.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace elfhash::cli {

struct symbol {
    std::uint32_t name; // offset in the string table
    std::uint64_t value;
    std::uint64_t size;
    unsigned char info;  // binding << 4 | type
    unsigned char other; // visibility in the low 2 bits
    std::uint32_t shndx;

    unsigned binding() const { return info >> 4; }
    unsigned type() const { return info & 0xfu; }
    unsigned visibility() const { return other & 3u; }
};

class symbol_table {
public:
    // The entries an extent holds, given the class's symbol size: one whose
    // entries are smaller is refused when it is opened.
    static std::uint64_t entries(const elf_file &file, const extent &table)
    {
        return table.size / std::max<std::uint64_t>(table.entsize, file.fields().sym_size);
    }

    // Throws elf_error unless the entries of table lie inside the file.
    // The string table and the versions must outlive it, and so must
    // relocations: the dynamic relocations, where it is the symbol table
    // they name.
    symbol_table(const elf_file &file, const extent &table, const string_table &strings,
                 const symbol_versions &versions, const relocation_reader *relocations = nullptr);

    const extent &table() const { return table_; }
    const string_table &strings() const { return strings_; }
    std::size_t size() const { return count_; }
    symbol at(std::size_t i) const;
    const symbol_versions &versions() const { return versions_; }
    unsigned machine() const { return file_.machine(); } // e_machine, which the rule reads

    // The small accessors are inline: the checks call them for every
    // symbol.
    unsigned char info(std::size_t i) const { return entry(i)[file_.fields().st_info]; }
    unsigned char other(std::size_t i) const { return entry(i)[file_.fields().st_other]; }
    std::uint64_t value(std::size_t i) const
    {
        return file_.read(entry(i) + file_.fields().st_value, file_.fields().addr_size);
    }
    std::uint32_t shndx(std::size_t i) const
    {
        return static_cast<std::uint32_t>(file_.read(entry(i) + file_.fields().st_shndx, 2));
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
        if (offset >= strings_.terminated_below)
            bad_name(i, offset);
        return reinterpret_cast<const char *>(strings_.bytes + offset);
    }
    // Whether a dynamic relocation references symbol i: the loader then
    // looks it up by its name, outside any walk of a hash table.
    bool relocated(std::size_t i) const { return relocations_ && relocations_->references(i); }
    // Whether name(i) returns rather than throws.
    bool name_readable(std::size_t i) const { return name_offset(i) < strings_.terminated_below; }
    // The bytes from the name of symbol i to the string table's last zero:
    // its name ends at the first zero of them.  Throws as name(i) does.
    std::string_view name_and_after(std::size_t i) const
    {
        const char *p = name(i);
        return {p, static_cast<std::size_t>(strings_.terminated_below - name_offset(i))};
    }
    // Whether symbol i is named name, as the engine compares names
    // (elfhash/symbol_view.hpp); throws as name(i) does.  Costs no more than
    // name's length.
    bool name_is(std::size_t i, std::string_view name) const
    {
        const std::uint32_t offset = name_offset(i);
        if (offset >= strings_.terminated_below)
            bad_name(i, offset);
        // Up to the last zero: the name ends inside, and no error is left.
        table_error unused = table_error::none;
        return symbol_view::string_is(
            {strings_.bytes, static_cast<std::size_t>(strings_.terminated_below)}, offset, name,
            unused);
    }

private:
    const unsigned char *entry(std::size_t i) const
    {
        return syms_ + i * static_cast<std::size_t>(table_.entsize);
    }
    [[noreturn]] void bad_name(std::size_t i, std::uint64_t offset) const;

    const elf_file &file_;
    extent table_;
    const string_table &strings_;
    const symbol_versions &versions_;
    const unsigned char *syms_;
    std::size_t count_;
    const relocation_reader *relocations_;
};

// A symbol table section and the string table it links to, as the section
// headers describe them; throws elf_error unless they are a symbol table and
// a string table, both with bytes in the file.
struct symbol_sections {
    section symbols, strings;
};
symbol_sections symbol_sections_of(const elf_file &file, const section &symbols);

// The names of the symbols that are not local (binding STB_LOCAL) in the
// file's dynamic symbol tables (SHT_DYNSYM), found through the section
// headers.
std::vector<std::string> dynamic_symbol_names(const elf_file &file);

} // namespace elfhash::cli

#endif
