// SPDX-License-Identifier: MIT
#include "symbol_table.hpp"

#include <cstring>

namespace elfcheck {

// Scans back from the end for the last zero, so that one comparison later tells whether a name
// ends inside the table. In the six bytes 0 a b 0 c d the scan stops at end = 4: offset 3 is an
// empty name, while one starting at 4 would run off the end. The loop reads nothing of an empty
// table.
string_table::string_table(const elf_file &file, const extent &where_)
    : where(where_), bytes(file.contents(where_))
{
    for (std::uint64_t end = where.size; end > 0; --end) {
        if (bytes[end - 1] == 0) {
            terminated_below = end;
            break;
        }
    }
}

symbol_table::symbol_table(const elf_file &file, const extent &table, const string_table &strings,
                           const symbol_versions &versions)
    : file_(file), table_(table), strings_(strings), versions_(versions), syms_(nullptr), count_(0)
{
    // Entries are stepped by entsize but read up to sym_size, so a smaller step would let the last
    // entry read past the table. This also refuses a step of 0 before the division below; a larger
    // step is accepted.
    if (table.entsize < file.fields().sym_size)
        throw elf_error(table.label + ": symbol size " + std::to_string(table.entsize) +
                        " is below " + std::to_string(file.fields().sym_size));
    syms_ = file.contents(table);
    // Rounds down, so a partial entry at the end is not counted: 100 bytes of 24-byte entries give
    // 4.
    count_ = static_cast<std::size_t>(table.size / table.entsize);
}

// Does not check i, which the caller must keep below size(). The name stays an offset; name() is
// what checks it.
symbol symbol_table::at(std::size_t i) const
{
    const layout &f = file_.fields();
    const unsigned char *e = entry(i);
    return symbol{static_cast<std::uint32_t>(file_.read(e, 4)),
                  file_.read(e + f.st_value, f.addr_size),
                  file_.read(e + f.st_size, f.addr_size),
                  e[f.st_info],
                  static_cast<std::uint32_t>(file_.read(e + f.st_shndx, 2))};
}

// Tells apart the two ways an offset can fail the single comparison in name(). With 10 bytes and
// the last zero at 7, offset 12 is outside the table, while 9 is inside but has no zero after it.
void symbol_table::bad_name(std::size_t i, std::uint64_t offset) const
{
    std::string where = "symbol " + std::to_string(i) + ": name offset " + std::to_string(offset);
    if (offset >= strings_.where.size)
        throw elf_error(where + " is outside its string table (" +
                        std::to_string(strings_.where.size) + " bytes)");
    throw elf_error(where + ": the name runs off the end of its string table");
}

symbol_sections symbol_sections_of(const elf_file &file, const section &symbols)
{
    if (symbols.type != sht_dynsym && symbols.type != sht_symtab)
        throw elf_error(section_label(symbols) + " is not a symbol table");
    section strings = file.linked(symbols, "string table");
    if (strings.type != sht_strtab)
        throw elf_error(section_label(symbols) + " links to " + section_label(strings) +
                        ", which is not a string table");
    file.contents(symbols); // each throws unless its bytes are in the file
    file.contents(strings);
    return {symbols, strings};
}

// Keeps table order and duplicates, undefined symbols included, and copies each name into a string
// of its own. One bad name throws, and no list is returned.
std::vector<std::string> dynamic_symbol_names(const elf_file &file)
{
    std::vector<std::string> names;
    for (std::size_t k = 0; k < file.section_count(); ++k) {
        section s = file.section_at(k);
        if (s.type != sht_dynsym)
            continue;
        symbol_sections t = symbol_sections_of(file, s);
        string_table strings(file, extent_of(t.strings));
        symbol_versions none(file, {}, 0);
        symbol_table syms(file, extent_of(t.symbols), strings, none);
        for (std::size_t i = 0; i < syms.size(); ++i)
            if (syms.looked_up(i))
                names.emplace_back(syms.name(i));
    }
    return names;
}

} // namespace elfcheck
