#include "hash_table.hpp"

#include <algorithm>
#include <map>

namespace elfcheck {

namespace {

struct kind {
    std::uint32_t section_type;
    std::unique_ptr<hash_table> (*open)(const elf_file &, const section &, const symbol_table &);
};
constexpr kind kinds[] = {
    {sht_hash, open_sysv_table},
    {sht_gnu_hash, open_gnu_table},
};

const kind *kind_of(const section &s)
{
    for (const kind &k : kinds)
        if (k.section_type == s.type)
            return &k;
    return nullptr;
}

// A table's bytes are its alone: two tables over the same words would let
// a crafted file cost its size in work once per table.
void require_disjoint(std::vector<section> tables)
{
    tables.erase(std::remove_if(tables.begin(), tables.end(),
                                [](const section &s) { return s.size == 0; }),
                 tables.end());
    std::sort(tables.begin(), tables.end(),
              [](const section &a, const section &b) {
                  return a.offset != b.offset ? a.offset < b.offset : a.index < b.index;
              });
    // The table reaching furthest so far is the one a later table can overlap.
    const section *reach = nullptr;
    for (const section &s : tables) {
        if (reach && s.offset < reach->offset + reach->size) {
            const section &first = reach->index < s.index ? *reach : s;
            const section &second = reach->index < s.index ? s : *reach;
            throw elf_error("the hash tables in " + section_label(first) + " and " +
                            section_label(second) + " overlap");
        }
        if (!reach || s.offset + s.size > reach->offset + reach->size)
            reach = &s;
    }
}

} // namespace

std::uint32_t name_hashes::of(std::size_t symbol)
{
    std::string_view name = symbols_.name_view(symbol);
    if (name.size() < symbol_table::short_name)
        return hash_(name);
    auto known = long_names_.try_emplace(symbols_.name_offset(symbol), 0);
    if (known.second)
        known.first->second = hash_(name);
    return known.first->second;
}

void table_report::count_chain(std::size_t length)
{
    if (length >= chain_lengths.size())
        chain_lengths.resize(length + 1, 0);
    ++chain_lengths[length];
    longest_chain = std::max(longest_chain, length);
}

void for_each_hash_table(const elf_file &file, const std::function<void(const hash_table &)> &visit)
{
    std::vector<section> tables;
    for (std::size_t i = 0; i < file.section_count(); ++i) {
        section s = file.section_at(i);
        if (!kind_of(s))
            continue;
        file.contents(s); // inside the file, so that offset + size cannot overflow
        tables.push_back(s);
    }
    require_disjoint(tables);

    // Tables that share a symbol table share its reading.
    std::map<std::size_t, symbol_table> symbol_tables;
    for (const section &s : tables) {
        section linked = file.linked(s, "symbol table");
        if (linked.type != sht_dynsym && linked.type != sht_symtab)
            throw elf_error(section_label(s) + " links to " + section_label(linked) +
                            ", which is not a symbol table");
        auto syms = symbol_tables.find(linked.index);
        if (syms == symbol_tables.end())
            syms = symbol_tables.try_emplace(linked.index, file, linked).first;
        visit(*kind_of(s)->open(file, s, syms->second));
    }
}

} // namespace elfcheck
