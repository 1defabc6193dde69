// SPDX-License-Identifier: MIT
#include "file_tables.hpp"

#include "dynamic_segment.hpp"
#include "symbol_sweep.hpp"
#include "table_formats.hpp"
#include "table_sources.hpp"
#include "work_budget.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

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
    std::stable_sort(tables.begin(), tables.end(),
                     [](const table_source *a, const table_source *b) {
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

// The key of version chains that symbol tables share: where each chain and
// the string table of their names start, and the chains' counts.  The
// sizes are not in it: each user's are bounds on the one decoding.
using chains_key = std::tuple<std::uint64_t, std::optional<std::uint64_t>, std::uint64_t,
                              std::optional<std::uint64_t>, std::uint64_t, bool, bool>;
chains_key key_of(const version_tables &t)
{
    return {t.verdef.offset, t.verdef_count, t.verneed.offset, t.verneed_count, t.strings.offset,
            t.verdef.size != 0, t.verneed.size != 0};
}

} // namespace

// The version chains of a file's symbol tables, decoded once for each
// place they start at, however many symbol tables use them and whatever
// sizes each gives their tables: over the largest sizes (as far as the
// file goes), then held against each user's own.  A user whose tables are
// too small for them decodes its own, which fails as it must.
class version_chains {
public:
    version_chains(const elf_file &file, const std::vector<const version_tables *> &users,
                   work_budget &budget)
        : file_(file), budget_(budget)
    {
        auto widen = [&](extent &to, const extent &e) {
            const std::uint64_t room = e.offset < file.size() ? file.size() - e.offset : 0;
            to.size = std::max(to.size, std::min(e.size, room));
        };
        for (const version_tables *t : users) {
            auto [at, added] = chains_.try_emplace(key_of(*t), *t);
            widen(at->second.largest.verdef, t->verdef);
            widen(at->second.largest.verneed, t->verneed);
            widen(at->second.largest.strings, t->strings);
        }
    }

    std::shared_ptr<const version_definitions> of(const version_tables &t)
    {
        // Each throws, as the decoding would, unless the tables are in the file.
        for (const extent *e : {&t.verdef, &t.verneed, &t.strings})
            if (e->size != 0)
                file_.contents(*e);
        chains &c = chains_.at(key_of(t));
        if (!c.decoded && !c.failed) {
            try {
                c.decoded = decode(c.largest);
            } catch (const elf_error &) {
                c.failed = true;
            }
        }
        if (c.decoded && c.decoded->fits(t))
            return c.decoded;
        return decode(t);
    }

private:
    struct chains {
        explicit chains(const version_tables &t) : largest(t) {}
        version_tables largest;
        std::shared_ptr<const version_definitions> decoded;
        bool failed = false;
    };
    std::shared_ptr<const version_definitions> decode(const version_tables &t)
    {
        auto decoded = std::make_shared<const version_definitions>(file_, t);
        budget_.spend(decoded->cost(), work::reading_versions);
        return decoded;
    }

    const elf_file &file_;
    work_budget &budget_;
    std::map<chains_key, chains> chains_;
};

namespace {

// What a message says and of which places, one string for each message:
// two messages of one key say the same.
std::string message_key(const elf_error &e)
{
    std::string key;
    for (const elf_error::part &p : e.parts()) {
        if (p.place)
            key += '\0' + str(static_cast<unsigned>(p.place->what)) + ' ' + str(p.place->index) +
                   ' ' + str(p.place->address) + ' ' + str(static_cast<unsigned>(p.place->tag)) +
                   ' ' + str(static_cast<unsigned>(p.place->format)) + '\0';
        key += p.text;
    }
    return key;
}

// Whether glibc's loader searches a table of format a rather than one of b.
bool glibc_prefers(hash_format a, hash_format b)
{
    return format_row(a).glibc_rank > format_row(b).glibc_rank;
}

} // namespace

file_tables::file_tables(const elf_file &file, const thread_share &threads) : budget_(file.size())
{
    std::vector<table_source> sources;
    dynamic_segment dynamic(file);
    std::optional<symbol_source> unsearched;
    // Read once, if at all: they count the symbols where nothing else
    // does, and the loader reads the names of the symbols they reference.
    relocations_ = std::make_unique<relocation_reader>(file, dynamic);
    if (dynamic.present())
        unsearched = add_loader_sources(file, dynamic, *relocations_, sources, disagreements_);
    add_section_sources(file, dynamic.present(), sources);
    require_disjoint(sources);
    // Each table checks every symbol of its symbol table: tables that share
    // one, or symbol tables over the same bytes, would let a crafted file
    // cost its size in work once per table.  Linkers write one table of
    // each kind, seen in each view: four checks of each symbol entry at most.
    std::uint64_t checked = 0, largest = 0;
    for (const table_source &s : sources) {
        const std::uint64_t entries = symbol_table::entries(file, s.symbols);
        checked += entries;
        largest = std::max(largest, entries);
    }
    const std::uint64_t most = 4 * (file.size() / file.fields().sym_size);
    if (checked > most)
        throw elf_error("its " + str(sources.size()) + " hash tables would check " + str(checked) +
                        " symbols, more than 4 for each symbol entry the file can hold: "
                        "they share their symbol tables");
    std::stable_sort(sources.begin(), sources.end(),
                     [](const table_source &a, const table_source &b) {
                         return a.table.offset < b.table.offset;
                     });
    // A table big enough for threads of its own has them made while its
    // symbol and string tables are read.
    if (sweep_threads(static_cast<std::size_t>(std::min<std::uint64_t>(largest, SIZE_MAX)),
                      threads) > 1)
        start_sweep_helpers(threads);
    // The string and version tables of every symbol table to be read.
    std::vector<extent> strings;
    std::vector<const version_tables *> versions;
    for (const table_source &s : sources) {
        strings.push_back(s.strings);
        versions.push_back(&s.versions);
    }
    if (unsearched) {
        strings.push_back(unsearched->strings);
        versions.push_back(&unsearched->versions);
    }
    // The last zero of every string table inside the file, in one pass
    // however many share their bytes; one outside it is refused in its turn.
    strings.erase(
        std::remove_if(strings.begin(), strings.end(),
                       [&](const extent &e) { return !inside(e.offset, e.size, file.size()); }),
        strings.end());
    const std::vector<std::uint64_t> ends = string_table_ends(file, strings);
    string_ends end_of;
    for (std::size_t k = 0; k < strings.size(); ++k)
        end_of.try_emplace({strings[k].offset, strings[k].size}, ends[k]);
    version_chains chains(file, versions, budget_);
    // The relocations reference the symbols of the table at DT_SYMTAB,
    // however many hash tables or sections name it.
    std::optional<std::uint64_t> relocations_table;
    for (const table_source &s : sources)
        if (s.id.dynamic)
            relocations_table = s.symbols.offset;
    if (unsearched)
        relocations_table = unsearched->symbols.offset;
    auto relocated_in = [&](const extent &symbols) -> const relocation_reader * {
        return relocations_table == symbols.offset ? relocations_.get() : nullptr;
    };
    for (const table_source &s : sources) {
        // Each table, walkable or not, is numbered in the order found.
        table_id id = s.id;
        id.number = tables_.size() + unwalkable_.size();
        if (s.fault) {
            unwalkable_.push_back(unwalkable_of(id, s.table.where, *s.fault));
            continue;
        }
        const symbol_table &syms = symbols_of(file, s.symbols, s.strings, s.versions, end_of,
                                              chains, relocated_in(s.symbols));
        budget_.allow_symbols(syms.size());
        try {
            tables_.push_back({id, s.format->open(file, s.table, syms, budget_), s.room});
            tables_.back().table->share_threads(threads);
        } catch (const budget_error &) {
            throw;
        } catch (const elf_error &e) {
            unwalkable_.push_back(unwalkable_of(id, s.table.where, e));
        }
    }
    if (unsearched) {
        const symbol_table &syms = symbols_of(file, unsearched->symbols, unsearched->strings,
                                              unsearched->versions, end_of, chains,
                                              relocated_in(unsearched->symbols));
        budget_.allow_symbols(syms.size());
        unsearched_ = find_unsearched(syms, unsearched->counted, budget_);
        find_unneeded_files(file, dynamic, syms.versions());
    }
    for (const found_table &t : tables_)
        if (t.id.dynamic) {
            find_unneeded_files(file, dynamic, t.table->symbols().versions());
            break;
        }
    // Tables of two hash functions over one symbol table: the first
    // checked hashes each name for both.
    std::map<const symbol_table *, std::vector<hash_function>> functions;
    for (const found_table &t : tables_) {
        std::vector<hash_function> &of = functions[&t.table->symbols()];
        if (std::find(of.begin(), of.end(), t.table->function()) == of.end())
            of.push_back(t.table->function());
    }
    for (const auto &[symbols, of] : functions)
        for (hash_function f : of)
            if (of.size() > 1)
                shared_[symbols].add(hasher_of(f));
    for (found_table &t : tables_) {
        auto shared = shared_.find(&t.table->symbols());
        if (shared != shared_.end())
            t.table->share_hashes(shared->second);
    }
    mark_glibc_choice();
}

void file_tables::find_unneeded_files(const elf_file &file, const dynamic_segment &dynamic,
                                      const symbol_versions &versions)
{
    if (!versions.present() || !dynamic.has(dt::strtab) || !dynamic.has(dt::strsz))
        return;
    // The names DT_NEEDED gives; one outside the string table names nothing.
    const extent strings = dynamic.map(dt::strtab, dynamic.value(dt::strsz));
    const char *s = reinterpret_cast<const char *>(file.contents(strings));
    // In order of offset, so that each byte is searched once however many
    // names end at one zero.
    std::set<std::uint64_t> offsets(dynamic.needed().begin(), dynamic.needed().end());
    std::set<std::string_view> needed;
    std::uint64_t zero = 0;
    bool searched = false;
    for (std::uint64_t offset : offsets) {
        if (offset >= strings.size)
            break;
        if (!searched || offset > zero) {
            const void *end =
                std::memchr(s + offset, 0, static_cast<std::size_t>(strings.size - offset));
            if (!end)
                break;
            zero = static_cast<std::uint64_t>(static_cast<const char *>(end) - s);
            searched = true;
        }
        needed.emplace(s + offset, static_cast<std::size_t>(zero - offset));
    }
    std::set<std::string_view> reported;
    for (const version_record &r : versions.records())
        if (r.kind == version_kind::need && needed.count(r.file) == 0 &&
            reported.insert(r.file).second)
            unneeded_files_.push_back(r);
}

void file_tables::mark_glibc_choice()
{
    // Of the tables the dynamic segment names, glibc searches the one of
    // the format it prefers.
    // It chooses by the dynamic segment alone, walkable or not.
    table_id *chosen = nullptr;
    auto consider = [&](table_id &id) {
        if (id.dynamic && (!chosen || glibc_prefers(id.format, chosen->format)))
            chosen = &id;
    };
    for (found_table &t : tables_)
        consider(t.id);
    for (unwalkable_table &t : unwalkable_)
        consider(t.id);
    if (chosen)
        chosen->glibc_searches = true;
}

const symbol_table &file_tables::symbols_of(const elf_file &file, const extent &symbols,
                                            const extent &strings, const version_tables &versions,
                                            const string_ends &ends, version_chains &chains,
                                            const relocation_reader *relocated)
{
    auto strings_key = std::make_pair(strings.offset, strings.size);
    auto strs = string_tables_.find(strings_key);
    if (strs == string_tables_.end()) {
        auto end = ends.find(strings_key);
        if (end == ends.end())
            file.contents(strings); // throws: it is outside the file
        strs = string_tables_.try_emplace(strings_key, file, strings, end->second).first;
    }
    key k{symbols.offset, symbols.size, strings.offset, strings.size};
    auto syms = symbol_tables_.find(k);
    if (syms != symbol_tables_.end())
        return syms->second;
    const symbol_versions &v =
        versions_.try_emplace(k, file, chains.of(versions), versions.versym,
                              static_cast<std::size_t>(symbol_table::entries(file, symbols)))
            .first->second;
    // Version tables shared by several symbol tables are checked once: the
    // records of each decoding, and each record of overlapping ones.
    if (version_checked_.insert(&v.records()).second) {
        for (const wrong_version_hash &w : wrong_version_hashes(v))
            if (version_records_seen_.insert(w.record.offset).second)
                version_hashes_.push_back(w);
        // A decoding of the same chains for a user of other sizes finds
        // the same counts.
        for (const elf_error &e : v.miscounted())
            if (miscounts_seen_.insert(message_key(e)).second)
                miscounted_versions_.push_back(e);
    }
    return symbol_tables_.try_emplace(k, file, symbols, strs->second, v, relocated).first->second;
}

} // namespace elfhash::cli
