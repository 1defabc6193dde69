// SPDX-License-Identifier: MIT
#include "symbol_table.hpp"

#include <cstring>

namespace elfhash::cli {

symbol_table::symbol_table(const elf_file &file, const extent &table, const string_table &strings,
                           const symbol_versions &versions,
                           const relocation_reader *relocations)
    : file_(file), table_(table), strings_(strings), versions_(versions), syms_(nullptr), count_(0),
      relocations_(relocations)
{
    if (table.entsize < file.fields().sym_size)
        throw elf_error(table, ": symbol size " + str(table.entsize) + " is below " +
                                   str(file.fields().sym_size));
    syms_ = file.contents(table);
    count_ = static_cast<std::size_t>(entries(file, table));
}

symbol symbol_table::at(std::size_t i) const
{
    const layout &f = file_.fields();
    const unsigned char *e = entry(i);
    return symbol{static_cast<std::uint32_t>(file_.read(e, 4)),
                  file_.read(e + f.st_value, f.addr_size),
                  file_.read(e + f.st_size, f.addr_size),
                  e[f.st_info],
                  e[f.st_other],
                  static_cast<std::uint32_t>(file_.read(e + f.st_shndx, 2))};
}

// Tells apart the two ways an offset reaches terminated_below. In a 10-byte table whose last zero
// is at 6, offset 12 is outside, while 8 is inside but unterminated.
void symbol_table::bad_name(std::size_t i, std::uint64_t offset) const
{
    std::string where = "symbol " + str(i) + ": name offset " + str(offset);
    if (offset >= strings_.where.size)
        throw elf_error(where + " is outside its string table (" + str(strings_.where.size) +
                        " bytes)");
    throw elf_error(where + ": the name runs off the end of its string table");
}

symbol_sections symbol_sections_of(const elf_file &file, const section &symbols)
{
    if (symbols.type != sht_dynsym && symbols.type != sht_symtab)
        throw elf_error(region::section(symbols.index), " is not a symbol table");
    section strings = file.linked(symbols, "string table");
    if (strings.type != sht_strtab)
        throw elf_error(region::section(symbols.index), " links to ",
                        region::section(strings.index), ", which is not a string table");
    file.contents(symbols); // each throws unless its bytes are in the file
    file.contents(strings);
    return {symbols, strings};
}

std::vector<std::string> dynamic_symbol_names(const elf_file &file)
{
    std::vector<std::string> names;
    for (std::size_t k = 0; k < file.section_count(); ++k) {
        section s = file.section_at(k);
        if (s.type != sht_dynsym)
            continue;
        symbol_sections t = symbol_sections_of(file, s);
        string_table strings(file, extent_of(t.strings));
        // Empty version tables, as names alone are wanted; syms keeps a reference, so this must
        // outlive it.
        symbol_versions none(file, {}, 0);
        symbol_table syms(file, extent_of(t.symbols), strings, none);
        // Entry 0 is ELF's reserved null symbol.
        for (std::size_t i = 1; i < syms.size(); ++i)
            if ((syms.info(i) >> 4) != 0)
                names.emplace_back(syms.name(i));
    }
    return names;
}

} // namespace elfhash::cli
