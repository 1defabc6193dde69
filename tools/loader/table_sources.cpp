// SPDX-License-Identifier: MIT
#include "table_sources.hpp"

#include "view_comparison.hpp"
#include "work_budget.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace elfhash::cli {

namespace {

// The section that a table the dynamic segment names starts at, if the
// section headers have one.  Empty sections share addresses with the next.
bool section_at(const elf_file &file, std::uint64_t address, section &found)
{
    bool any = false;
    for (std::size_t i = 1; i < file.section_count(); ++i) {
        section s = file.section_at(i);
        if (s.address != address || s.type == sht_nobits || (any && s.size == 0))
            continue;
        found = s;
        any = true;
        if (s.size != 0)
            break;
    }
    return any;
}

} // namespace

void add_section_sources(const elf_file &file, bool dynamic, std::vector<table_source> &sources)
{
    const std::size_t loaders = sources.size();
    // The sections a hash section's symbol table may link to: its symbol
    // table, and that one's string table.  Only version sections that link
    // to one of them matter, however many others a file has.
    std::vector<std::uint64_t> linked_to;
    for (std::size_t i = 0; i < file.section_count(); ++i) {
        section s = file.section_at(i);
        if (!format_of_section(s.type, file.machine()) || s.link >= file.section_count())
            continue;
        linked_to.push_back(s.link);
        linked_to.push_back(file.section_at(s.link).link);
    }
    std::sort(linked_to.begin(), linked_to.end());
    linked_to.erase(std::unique(linked_to.begin(), linked_to.end()), linked_to.end());
    // The version sections, by the section they link to: a versym table to
    // its symbol table, the others to their string table.
    std::map<std::uint64_t, section> versym_of, verdef_of, verneed_of;
    for (std::size_t i = 0; i < file.section_count() && !linked_to.empty(); ++i) {
        section s = file.section_at(i);
        if (!std::binary_search(linked_to.begin(), linked_to.end(), std::uint64_t{s.link}))
            continue;
        if (s.type == sht_gnu_versym)
            versym_of.try_emplace(s.link, s);
        else if (s.type == sht_gnu_verdef)
            verdef_of.try_emplace(s.link, s);
        else if (s.type == sht_gnu_verneed)
            verneed_of.try_emplace(s.link, s);
    }
    for (std::size_t i = 0; i < file.section_count(); ++i) {
        section s = file.section_at(i);
        const table_format *f = format_of_section(s.type, file.machine());
        if (!f)
            continue;
        // The section of a table of the loader's has been compared with it:
        // the table is checked once, as the loader reads it.
        bool loaders_own = false;
        for (std::size_t j = 0; j < loaders; ++j)
            loaders_own |= sources[j].format == f && s.address != 0 &&
                           s.address == sources[j].table.address;
        if (loaders_own)
            continue;
        file.contents(s); // inside the file, so that offset + size cannot overflow
        section linked = file.linked(s, "symbol table");
        if (linked.type != sht_dynsym && linked.type != sht_symtab)
            throw elf_error(region::section(s.index), " links to ", region::section(linked.index),
                            ", which is not a symbol table");
        symbol_sections t = symbol_sections_of(file, linked);
        extent table = extent_of(s);
        table.where = region::table_section(s.index, f->format);
        version_tables versions;
        versions.strings = extent_of(t.strings);
        auto found = versym_of.find(t.symbols.index);
        if (t.symbols.type == sht_dynsym && found != versym_of.end()) {
            versions.versym = extent_of(found->second);
            if ((found = verdef_of.find(t.strings.index)) != verdef_of.end()) {
                versions.verdef = extent_of(found->second);
                versions.verdef_count = found->second.info;
            }
            if ((found = verneed_of.find(t.strings.index)) != verneed_of.end()) {
                versions.verneed = extent_of(found->second);
                versions.verneed_count = found->second.info;
            }
        }
        table_id id{f->format, section_ref{s.index, file.name_of(s)}, std::nullopt, !dynamic, false,
                    {}};
        sources.push_back({f, region::section(s.index), table, extent_of(t.symbols),
                           extent_of(t.strings), id, versions, table.size, std::nullopt});
    }
}

std::optional<symbol_source> add_loader_sources(const elf_file &file,
                                                const dynamic_segment &dynamic,
                                                const relocation_reader &relocated,
                                                std::vector<table_source> &sources,
                                                std::vector<disagreement> &disagreements)
{
    const layout &l = file.fields();
    // Each table of the loader's, with as many of the bytes after it as its
    // segment has; its walks then say how many it needs.  Where the section
    // headers describe it too, it is named by its section, as tools that
    // read them name it.
    struct found {
        const table_format *f;
        extent rest;
        table_reach reach;
        bool has_section;
        section at;
        std::optional<elf_error> fault;
    };
    std::vector<found> tables;
    for (const table_format &f : table_formats) {
        if (!dynamic.has(f.tag))
            continue;
        found t{&f, dynamic.map_rest(f.tag), {}, false, {}, std::nullopt};
        t.has_section = section_at(file, t.rest.address, t.at);
        if (t.has_section && t.at.type == f.section_type)
            t.rest.where = region::table_section(t.at.index, f.format);
        // A header no walk can start from is the table's fault, not the
        // file's: the other tables are read still.
        try {
            t.reach = f.reach(file, t.rest, dynamic);
        } catch (const budget_error &) {
            throw;
        } catch (const elf_error &e) {
            t.fault = e;
        }
        tables.push_back(t);
    }
    for (dt versions : {dt::verdef, dt::verneed})
        if (dynamic.has(versions) && !dynamic.has(dt::versym))
            throw elf_error(std::string("the dynamic segment gives ") + dt_name(versions) +
                            " but no DT_VERSYM, the versions of its symbols: the GNU C "
                            "library's loader crashes on such a file");
    // With no hash table, the symbols are of interest only if they can be
    // named.
    if (tables.empty() &&
        !(dynamic.has(dt::symtab) && dynamic.has(dt::strtab) && dynamic.has(dt::strsz)))
        return std::nullopt;
    for (dt needed : {dt::symtab, dt::strtab, dt::strsz})
        if (!dynamic.has(needed))
            throw elf_error(std::string("the dynamic segment names a hash table, but no ") +
                            dt_name(needed));
    // The dynamic segment does not count the symbols: the .dynsym section
    // does, where there is one, else the evidence symbol_count.hpp lists.
    const std::uint64_t entsize = dynamic.has(dt::syment) ? dynamic.value(dt::syment) : l.sym_size;
    section at;
    std::optional<section> dynsym;
    if (section_at(file, dynamic.value(dt::symtab), at) && at.type == sht_dynsym &&
        at.entsize == entsize && at.size <= dynamic.map_rest(dt::symtab).size)
        dynsym = at;
    std::vector<symbol_count> evidence;
    for (const found &t : tables)
        if (!t.fault)
            evidence.push_back(
                {symbol_count::basis::hash_table, t.reach.symbols, dynamic.where(t.f->tag)});
    std::optional<symbol_count> counted =
        count_dynamic_symbols(file, dynamic, entsize, dynsym, relocated, std::move(evidence));
    if (!counted)
        return std::nullopt;
    const std::uint64_t count = counted->entries;
    if (count > file.size() / entsize)
        throw elf_error(dynamic.where(dt::symtab), ": its " + str(count) +
                                                     " symbols cannot fit in the file");
    extent symbols = dynamic.map(dt::symtab, count * entsize);
    symbols.entsize = entsize;
    extent strings = dynamic.map(dt::strtab, dynamic.value(dt::strsz));
    // A section that counts as many counted them, as far as tools that read
    // sections can tell.
    if (counted->how == symbol_count::basis::section ||
        (dynsym && dynsym->size / entsize == count))
        counted.reset();

    // The symbol versions, where the dynamic segment names them.  The loader
    // follows a chain's links and reads no count, so that a chain whose
    // count is not given is read whole, as one whose count disagrees.
    version_tables versions;
    if (dynamic.has(dt::versym))
        versions.versym = dynamic.map(dt::versym, 2 * count);
    for (auto [table, number, where, counts] :
         {std::make_tuple(dt::verdef, dt::verdefnum, &versions.verdef, &versions.verdef_count),
          std::make_tuple(dt::verneed, dt::verneednum, &versions.verneed,
                          &versions.verneed_count)}) {
        if (!dynamic.has(table))
            continue;
        *where = dynamic.map_rest(table);
        *counts = dynamic.has(number) ? std::optional(dynamic.value(number)) : std::nullopt;
    }
    if (tables.empty()) {
        versions.strings = strings;
        return symbol_source{symbols, strings, versions, counted};
    }

    view_comparison compare(file, disagreements);
    bool symbols_compared = false;
    const std::size_t first = sources.size();
    for (found &t : tables) {
        extent table = t.rest;
        table.size = t.reach.size;
        const region named = dynamic.where(t.f->tag);
        table_source s{t.f, named,      table,
                       {},  {},         {t.f->format, std::nullopt, named, true, false, counted},
                       {},  table.size, t.fault};
        const bool sized =
            t.has_section && t.at.type == t.f->section_type && t.at.offset == table.offset;
        if (sized && t.at.size > table.size && t.at.size <= t.rest.size)
            s.room = t.at.size;
        // With no section to size it (stripped, or the table moved), its
        // bytes run up to the next region the dynamic segment names, as
        // the symbol table's count is inferred: never past the segment's
        // end, where no region is named.
        if (!sized && !t.fault && dynamic.next_region(t.rest.address, named))
            s.room = std::max(s.room, dynamic.map_to_next(t.rest.address, named).size);
        if (t.has_section && t.at.type != t.f->section_type) {
            compare.type(t.at, t.f->section_type, named);
        } else if (t.has_section) {
            extent as_named = table; // as the dynamic segment names it
            as_named.where = named;
            // A table with no walk has no size to compare.
            if (!t.fault) {
                compare.offset(t.at, as_named, disagreement::role::table);
                compare.size(t.at, as_named, disagreement::role::table);
            }
            s.name = region::section(t.at.index);
            s.id.section = section_ref{t.at.index, file.name_of(t.at)};
            if (!symbols_compared) {
                symbols_compared = true;
                section syms, strs;
                if (compare.linked(t.at, disagreement::role::symbol_table, sht_dynsym, symbols,
                                   syms))
                    compare.linked(syms, disagreement::role::string_table, sht_strtab, strings,
                                   strs);
            }
        }
        sources.push_back(s);
    }
    versions.strings = strings;
    for (std::size_t j = first; j < sources.size(); ++j) {
        sources[j].symbols = symbols;
        sources[j].strings = strings;
        sources[j].versions = versions;
    }
    return std::nullopt;
}

} // namespace elfhash::cli
