// SPDX-License-Identifier: MIT
#include "file_tables.hpp"

#include "dynamic_segment.hpp"
#include "table_sources.hpp"

#include <algorithm>

namespace elfhash::cli {

namespace {

// A table's bytes are its alone: two tables over the same words would let
// a crafted file cost its size in work once per table.
void require_disjoint(const std::vector<table_source> &sources)
{
    std::vector<const table_source *> tables;
    for (const table_source &s : sources)
        if (s.table.size != 0)
            tables.push_back(&s);
    // Stable: of two tables at one offset, the earlier is named first.
    std::stable_sort(tables.begin(), tables.end(), [](const table_source *a, const table_source *b) {
        return a->table.offset < b->table.offset;
    });
    // The table reaching furthest so far is the one a later table can overlap.
    const table_source *reach = nullptr;
    for (const table_source *s : tables) {
        if (reach && s->table.offset < reach->table.offset + reach->table.size) {
            bool first = reach < s;
            throw elf_error("the hash tables in ", (first ? reach : s)->name, " and ",
                            (first ? s : reach)->name, " overlap");
        }
        if (!reach || s->table.offset + s->table.size > reach->table.offset + reach->table.size)
            reach = s;
    }
}

// Whether glibc's loader searches a table of format a rather than one of b:
// the GNU table, or on MIPS the xhash one, where the file has one too.
// (MIPS linkers write no GNU table beside an xhash one.)
bool glibc_prefers(hash_format a, hash_format b)
{
    return a != hash_format::sysv && b == hash_format::sysv;
}

} // namespace

file_tables::file_tables(const elf_file &file) : budget_(file.size())
{
    std::vector<table_source> sources;
    dynamic_segment dynamic(file);
    std::optional<symbol_source> unsearched;
    if (dynamic.present())
        unsearched = add_loader_sources(file, dynamic, sources, disagreements_);
    add_section_sources(file, dynamic.present(), sources);
    require_disjoint(sources);
    // Each table checks every symbol of its symbol table: tables that share
    // one, or symbol tables over the same bytes, would let a crafted file
    // cost its size in work once per table.  Linkers write one table of
    // each kind, seen in each view: four checks of each symbol entry at most.
    std::uint64_t checked = 0;
    for (const table_source &s : sources)
        checked += symbol_table::entries(file, s.symbols);
    const std::uint64_t most = 4 * (file.size() / file.fields().sym_size);
    if (checked > most)
        throw elf_error("its " + str(sources.size()) + " hash tables would check " + str(checked) +
                        " symbols, more than 4 for each symbol entry the file can hold: "
                        "they share their symbol tables");
    std::stable_sort(sources.begin(), sources.end(),
                     [](const table_source &a, const table_source &b) {
                         return a.table.offset < b.table.offset;
                     });
    for (const table_source &s : sources) {
        const symbol_table &syms = symbols_of(file, s.symbols, s.strings, s.versions);
        budget_.allow_symbols(syms.size());
        tables_.push_back({s.id, s.format->open(file, s.table, syms, budget_), s.room});
    }
    if (unsearched) {
        const symbol_table &syms =
            symbols_of(file, unsearched->symbols, unsearched->strings, unsearched->versions);
        budget_.allow_symbols(syms.size());
        unsearched_ = find_unsearched(syms, unsearched->counted, budget_);
    }
    mark_glibc_choice();
}

void file_tables::mark_glibc_choice()
{
    // Of the tables the dynamic segment names, glibc searches the one of
    // the format it prefers.
    found_table *chosen = nullptr;
    for (found_table &t : tables_)
        if (t.id.dynamic && (!chosen || glibc_prefers(t.id.format, chosen->id.format)))
            chosen = &t;
    if (chosen)
        chosen->id.glibc_searches = true;
}

const symbol_table &file_tables::symbols_of(const elf_file &file, const extent &symbols,
                                            const extent &strings, const version_tables &versions)
{
    auto strings_key = std::make_pair(strings.offset, strings.size);
    auto strs = string_tables_.find(strings_key);
    if (strs == string_tables_.end())
        strs = string_tables_.try_emplace(strings_key, file, strings).first;
    key k{symbols.offset, symbols.size, strings.offset, strings.size};
    auto syms = symbol_tables_.find(k);
    if (syms != symbol_tables_.end())
        return syms->second;
    const symbol_versions &v =
        versions_.try_emplace(k, file, versions,
                              static_cast<std::size_t>(symbol_table::entries(file, symbols)))
            .first->second;
    // A version table shared by several symbol tables is checked once.
    for (const wrong_version_hash &w : wrong_version_hashes(v))
        if (version_records_seen_.insert(w.record.offset).second)
            version_hashes_.push_back(w);
    return symbol_tables_.try_emplace(k, file, symbols, strs->second, v).first->second;
}

} // namespace elfhash::cli
