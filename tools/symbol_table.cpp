#include "symbol_table.hpp"

#include <cstring>

namespace elfcheck {

symbol_table::symbol_table(const elf_file &file, const section &table)
    : file_(file), table_(table), strings_(file.linked(table, "string table")),
      syms_(nullptr), strs_(nullptr), count_(0)
{
    if (strings_.type != sht_strtab)
        throw elf_error(section_name(table) + " links to " + section_name(strings_) +
                        ", which is not a string table");
    if (table.entsize < file.fields().sym_size)
        throw elf_error(section_name(table) + ": symbol size " +
                        std::to_string(table.entsize) + " is below " +
                        std::to_string(file.fields().sym_size));
    syms_ = file.contents(table);
    strs_ = file.contents(strings_);
    count_ = static_cast<std::size_t>(table.size / table.entsize);
}

const unsigned char *symbol_table::entry(std::size_t i) const
{
    return syms_ + i * static_cast<std::size_t>(table_.entsize);
}

bool symbol_table::looked_up(std::size_t i) const
{
    return i != 0 && (entry(i)[file_.fields().st_info] >> 4) != 0;
}

const char *symbol_table::name(std::size_t i) const
{
    std::uint64_t offset = file_.read(entry(i), 4); // st_name
    auto where = [&] {
        return "symbol " + std::to_string(i) + ": name offset " + std::to_string(offset);
    };
    if (offset >= strings_.size)
        throw elf_error(where() + " is outside its string table (" +
                        std::to_string(strings_.size) + " bytes)");
    const unsigned char *start = strs_ + offset;
    if (!std::memchr(start, 0, static_cast<std::size_t>(strings_.size - offset)))
        throw elf_error(where() + ": the name runs off the end of its string table");
    return reinterpret_cast<const char *>(start);
}

std::vector<std::string> dynamic_symbol_names(const elf_file &file)
{
    std::vector<std::string> names;
    for (const section &s : file.sections()) {
        if (s.type != sht_dynsym)
            continue;
        symbol_table syms(file, s);
        for (std::size_t i = 0; i < syms.size(); ++i)
            if (syms.looked_up(i))
                names.emplace_back(syms.name(i));
    }
    return names;
}

} // namespace elfcheck
