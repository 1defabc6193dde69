// SPDX-License-Identifier: MIT
#include "hash_table.hpp"

#include "dynamic_segment.hpp"
#include "report.hpp"

#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>
#include <tuple>

namespace elfcheck {

namespace {

struct kind {
    std::uint32_t section_type;
    const char *section_type_name;
    dt tag;
    const char *name;  // as labels give it
    const char *where; // as messages give it
    std::unique_ptr<hash_table> (*open)(const elf_file &, const table_site &, const symbol_table &,
                                        work_budget &);
    table_reach (*reach)(const elf_file &, const extent &);
};
constexpr kind kinds[] = {
    {sht_hash, "SHT_HASH", dt::hash, "SysV", "hash table", open_sysv_table, sysv_table_reach},
    {sht_gnu_hash, "SHT_GNU_HASH", dt::gnu_hash, "GNU", "GNU hash table", open_gnu_table,
     gnu_table_reach},
};

const kind *kind_of(const section &s)
{
    for (const kind &k : kinds)
        if (k.section_type == s.type)
            return &k;
    return nullptr;
}

// The entries of a symbol table; one whose entries are smaller than the
// class's symbols is refused once it is opened.
std::uint64_t entries(const elf_file &file, const extent &symbols)
{
    return symbols.size / std::max<std::uint64_t>(symbols.entsize, file.fields().sym_size);
}

// "section 4 (.hash)"
std::string named(const elf_file &file, const section &s)
{
    std::string_view name = file.name_of(s);
    return section_label(s) + (name.empty() ? "" : " (" + printable(name) + ")");
}

// "section 4 (.hash, SysV)", as reports name a table its section describes;
// more is ", which no loader uses".
std::string table_label(const elf_file &file, const section &s, const char *kind,
                        const char *more = "")
{
    std::string_view name = file.name_of(s);
    return section_label(s) + " (" + (name.empty() ? "" : printable(name) + ", ") + kind + more +
           ")";
}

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

// One table to check: where its bytes and those of its symbol and string
// tables are, whichever view gave them.
struct hash_tables::source {
    const kind *k;
    std::string name; // "section 4", "DT_HASH at 0x1c8"
    extent table, symbols, strings;
    std::string label; // for reports
    bool loaders_use;
    version_tables versions;
};

namespace {

// A table's bytes are its alone: two tables over the same words would let
// a crafted file cost its size in work once per table.
template <class Source>
void require_disjoint(const std::vector<Source> &sources)
{
    std::vector<const Source *> tables;
    for (const Source &s : sources)
        if (s.table.size != 0)
            tables.push_back(&s);
    // Stable: of two tables at one offset, the earlier is named first.
    std::stable_sort(tables.begin(), tables.end(), [](const Source *a, const Source *b) {
        return a->table.offset < b->table.offset;
    });
    // The table reaching furthest so far is the one a later table can overlap.
    const Source *reach = nullptr;
    for (const Source *s : tables) {
        if (reach && s->table.offset < reach->table.offset + reach->table.size) {
            bool first = reach < s;
            throw elf_error("the hash tables in " + (first ? reach : s)->name + " and " +
                            (first ? s : reach)->name + " overlap");
        }
        if (!reach || s->table.offset + s->table.size > reach->table.offset + reach->table.size)
            reach = s;
    }
}

} // namespace

// Where the section headers tell another story than the dynamic segment
// about the section at a table's address: one line for each field.
class hash_tables::comparison {
public:
    comparison(const elf_file &file, std::vector<std::string> &lines) : file_(file), lines_(lines) {}

    void type(const section &s, std::uint32_t want, const char *want_name, const std::string &role)
    {
        if (s.type != want)
            lines_.push_back(named(file_, s) + ", " + role + ", is not of type " + want_name +
                             " (its type is " + hex_address(s.type) + ")");
    }
    void offset(const section &s, const extent &e)
    {
        if (s.offset != e.offset)
            lines_.push_back(named(file_, s) + ": offset " + str(s.offset) + ", but " + e.label +
                             " is at offset " + str(e.offset));
    }
    void address(const section &s, const extent &e)
    {
        if (s.address != e.address)
            lines_.push_back(named(file_, s) + ": address " + hex_address(s.address) + ", but " +
                             e.label + " is at " + hex_address(e.address));
    }
    void size(const section &s, const extent &e)
    {
        if (s.size != e.size)
            lines_.push_back(named(file_, s) + ": " + str(s.size) + " bytes, but " + e.label +
                             " has " + str(e.size));
    }
    // The section from links to, compared with the table the dynamic
    // segment gives; an agreeing one names the table in messages.  Returns
    // whether from links to a section at all.
    bool linked(const section &from, const char *what, std::uint32_t type, const char *type_name,
                extent &e, section &to)
    {
        if (from.link == 0 || from.link >= file_.section_count()) {
            lines_.push_back(named(file_, from) + " links to no " + what + " (section " +
                             str(from.link) + ")");
            return false;
        }
        const std::size_t before = lines_.size();
        to = file_.section_at(from.link);
        this->type(to, type, type_name, "the " + std::string(what) + " of " + section_label(from));
        offset(to, e);
        address(to, e);
        size(to, e);
        if (lines_.size() == before)
            e.label = section_label(to);
        return true;
    }

private:
    const elf_file &file_;
    std::vector<std::string> &lines_;
};

std::uint32_t check_names::hash(std::size_t symbol)
{
    // Symbols are asked for in order, but their names lie all over the
    // string table (GNU tables sort symbols by bucket): fetching a later
    // symbol's name now hides the cache misses that would dominate.
    constexpr std::size_t ahead = 8;
    if (symbol + ahead < symbols_.size())
        symbols_.prefetch_name(symbol + ahead);
    const char *name = symbols_.name(symbol); // checks the offset
    std::size_t n = strnlen(name, short_name);
    if (n < short_name) {
        spend(n + 1);
        return hash_(name);
    }
    long_name &known = long_name_at(symbols_.name_offset(symbol), name);
    if (!known.hashed) {
        spend(known.length + 1);
        known.hash = hash_(name);
        known.hashed = true;
    }
    return known.hash;
}

std::string_view check_names::name(std::size_t symbol)
{
    const char *name = symbols_.name(symbol);
    std::size_t n = strnlen(name, short_name);
    if (n < short_name)
        return {name, n};
    return {name, long_name_at(symbols_.name_offset(symbol), name).length};
}

check_names::long_name &check_names::long_name_at(std::uint32_t offset, const char *name)
{
    auto known = long_names_.try_emplace(offset, long_name{0, 0, false});
    if (known.second)
        known.first->second.length = std::strlen(name);
    return known.first->second;
}

void bucket_marks::reach(std::size_t symbol, std::uint64_t bucket)
{
    if (from_[symbol] == bucket + 1)
        throw elf_error(where_ + ": the chain of bucket " + str(bucket) + " loops back to symbol " +
                        str(symbol));
    if (from_[symbol] != 0)
        throw elf_error(where_ + ": symbol " + str(symbol) + " is reached from bucket " +
                        str(from_[symbol] - 1) + " and from bucket " + str(bucket));
    from_[symbol] = bucket + 1;
}

void lookup_result::take(const version_search &search)
{
    std::optional<std::size_t> taken = search.found();
    found = taken.has_value();
    index = taken.value_or(0);
    passed_over = search.passed_over();
}

void table_report::count_chain(std::size_t length)
{
    if (length >= chain_lengths.size())
        chain_lengths.resize(length + 1, 0);
    ++chain_lengths[length];
    longest_chain = std::max(longest_chain, length);
}

hash_tables::hash_tables(const elf_file &file) : budget_(file.size())
{
    std::vector<source> sources;
    dynamic_segment dynamic(file);
    if (dynamic.present())
        loader_sources(file, dynamic, sources);
    section_sources(file, dynamic.present(), sources);
    require_disjoint(sources);
    // Each table checks every symbol of its symbol table: tables that share
    // one, or symbol tables over the same bytes, would let a crafted file
    // cost its size in work once per table.  Linkers write one table of
    // each kind, seen in each view: four checks of each symbol entry at most.
    std::uint64_t checked = 0;
    for (const source &s : sources)
        checked += entries(file, s.symbols);
    const std::uint64_t most = 4 * (file.size() / file.fields().sym_size);
    if (checked > most)
        throw elf_error("its " + str(sources.size()) + " hash tables would check " + str(checked) +
                        " symbols, more than 4 for each symbol entry the file can hold: "
                        "they share their symbol tables");
    std::stable_sort(sources.begin(), sources.end(), [](const source &a, const source &b) {
        return a.table.offset < b.table.offset;
    });
    for (const source &s : sources)
        add(file, s);
}

// The hash sections, but those of the loader's tables already in sources:
// the only tables of a file with no dynamic segment, else tables no loader
// uses.
void hash_tables::section_sources(const elf_file &file, bool dynamic, std::vector<source> &sources)
{
    const std::size_t loaders = sources.size();
    // The version sections, by the section they link to: a versym table to
    // its symbol table, the others to their string table.
    std::map<std::uint64_t, section> versym_of, verdef_of, verneed_of;
    for (std::size_t i = 0; i < file.section_count(); ++i) {
        section s = file.section_at(i);
        if (s.type == sht_gnu_versym)
            versym_of.try_emplace(s.link, s);
        else if (s.type == sht_gnu_verdef)
            verdef_of.try_emplace(s.link, s);
        else if (s.type == sht_gnu_verneed)
            verneed_of.try_emplace(s.link, s);
    }
    for (std::size_t i = 0; i < file.section_count(); ++i) {
        section s = file.section_at(i);
        const kind *k = kind_of(s);
        if (!k)
            continue;
        // The section of a table of the loader's has been compared with it:
        // the table is checked once, as the loader reads it.
        bool loaders_own = false;
        for (std::size_t j = 0; j < loaders; ++j)
            loaders_own |= sources[j].k == k && s.address != 0 && s.address == sources[j].table.address;
        if (loaders_own)
            continue;
        file.contents(s); // inside the file, so that offset + size cannot overflow
        section linked = file.linked(s, "symbol table");
        if (linked.type != sht_dynsym && linked.type != sht_symtab)
            throw elf_error(section_label(s) + " links to " + section_label(linked) +
                            ", which is not a symbol table");
        symbol_sections t = symbol_sections_of(file, linked);
        extent table = extent_of(s);
        table.label = std::string(k->where) + " in " + section_label(s);
        version_tables versions;
        versions.strings = extent_of(t.strings);
        auto found = versym_of.find(t.symbols.index);
        if (t.symbols.type == sht_dynsym && found != versym_of.end()) {
            versions.versym = extent_of(found->second);
            if ((found = verdef_of.find(t.strings.index)) != verdef_of.end()) {
                versions.verdef = extent_of(found->second);
                versions.verdef_count = file.read(found->second.header_offset + file.fields().sh_info, 4);
            }
            if ((found = verneed_of.find(t.strings.index)) != verneed_of.end()) {
                versions.verneed = extent_of(found->second);
                versions.verneed_count = file.read(found->second.header_offset + file.fields().sh_info, 4);
            }
        }
        sources.push_back({k, section_label(s), table, extent_of(t.symbols), extent_of(t.strings),
                           table_label(file, s, k->name,
                                       dynamic ? ", which no loader uses" : ""),
                           !dynamic, versions});
    }
}

void hash_tables::loader_sources(const elf_file &file, const dynamic_segment &dynamic,
                                 std::vector<source> &sources)
{
    const layout &f = file.fields();
    // Each table of the loader's, with as many of the bytes after it as its
    // segment has; its walks then say how many it needs.  Where the section
    // headers describe it too, it is named by its section, as tools that
    // read them name it.
    struct found {
        const kind *k;
        extent rest;
        table_reach reach;
        bool has_section;
        section at;
    };
    std::vector<found> tables;
    for (const kind &k : kinds) {
        if (!dynamic.has(k.tag))
            continue;
        found t{&k, dynamic.map_rest(dynamic.value(k.tag), dynamic.label(k.tag)), {}, false, {}};
        t.has_section = section_at(file, t.rest.address, t.at);
        if (t.has_section && t.at.type == k.section_type)
            t.rest.label = std::string(k.where) + " in " + section_label(t.at);
        t.reach = k.reach(file, t.rest);
        tables.push_back(t);
    }
    if (tables.empty())
        return;
    for (dt needed : {dt::symtab, dt::strtab, dt::strsz})
        if (!dynamic.has(needed))
            throw elf_error(std::string("the dynamic segment names a hash table, but no ") +
                            dt_name(needed));
    // The dynamic segment does not count the symbols: a SysV table's nchain
    // does.  A GNU table's last run ends at the last symbol it hashes, and
    // those after it, which no lookup reaches, only a section header
    // counts: it is taken where it counts more.
    std::uint64_t count = tables.front().reach.symbols;
    const std::uint64_t entsize = dynamic.has(dt::syment) ? dynamic.value(dt::syment) : f.sym_size;
    section dynsym;
    if (tables.front().k->tag == dt::gnu_hash &&
        section_at(file, dynamic.value(dt::symtab), dynsym) && dynsym.type == sht_dynsym &&
        dynsym.entsize == entsize && dynsym.size / entsize > count &&
        dynsym.size <= dynamic.map_rest(dynamic.value(dt::symtab), dynamic.label(dt::symtab)).size)
        count = dynsym.size / entsize;
    if (count > file.size() / entsize)
        throw elf_error(tables.front().rest.label + ": its " + str(count) +
                        " symbols cannot fit in the file");
    extent symbols = dynamic.map(dynamic.value(dt::symtab), count * entsize, dynamic.label(dt::symtab));
    symbols.entsize = entsize;
    extent strings = dynamic.map(dynamic.value(dt::strtab), dynamic.value(dt::strsz),
                                 dynamic.label(dt::strtab));

    // The symbol versions, where the dynamic segment names them.
    version_tables versions;
    versions.strings = strings;
    if (dynamic.has(dt::versym))
        versions.versym = dynamic.map(dynamic.value(dt::versym), 2 * count, dynamic.label(dt::versym));
    for (auto [table, number, where, counted] :
         {std::make_tuple(dt::verdef, dt::verdefnum, &versions.verdef, &versions.verdef_count),
          std::make_tuple(dt::verneed, dt::verneednum, &versions.verneed, &versions.verneed_count)}) {
        if (!dynamic.has(table))
            continue;
        if (!dynamic.has(number))
            throw elf_error(std::string("the dynamic segment gives ") + dt_name(table) + " but no " +
                            dt_name(number));
        *where = dynamic.map_rest(dynamic.value(table), dynamic.label(table));
        *counted = dynamic.value(number);
    }

    comparison compare(file, disagreements_);
    bool symbols_compared = false;
    const std::size_t first = sources.size();
    for (found &t : tables) {
        extent table = t.rest;
        table.size = t.reach.size;
        source s{t.k, dynamic.label(t.k->tag), table, {}, {}, dynamic.label(t.k->tag), true, {}};
        if (t.has_section && t.at.type != t.k->section_type) {
            compare.type(t.at, t.k->section_type, t.k->section_type_name,
                         "at the address of " + s.name);
        } else if (t.has_section) {
            extent as_named = table; // as the dynamic segment names it
            as_named.label = s.name;
            compare.offset(t.at, as_named);
            compare.size(t.at, as_named);
            s.name = section_label(t.at);
            s.label = table_label(file, t.at, t.k->name);
            if (!symbols_compared) {
                symbols_compared = true;
                section syms, strs;
                if (compare.linked(t.at, "symbol table", sht_dynsym, "SHT_DYNSYM", symbols, syms))
                    compare.linked(syms, "string table", sht_strtab, "SHT_STRTAB", strings, strs);
            }
        }
        sources.push_back(s);
    }
    for (std::size_t j = first; j < sources.size(); ++j) {
        sources[j].symbols = symbols;
        sources[j].strings = strings;
        sources[j].versions = versions;
        sources[j].versions.strings = strings;
    }
}

void hash_tables::add(const elf_file &file, const source &s)
{
    auto strings_key = std::make_pair(s.strings.offset, s.strings.size);
    auto strs = string_tables_.find(strings_key);
    if (strs == string_tables_.end())
        strs = string_tables_.try_emplace(strings_key, file, s.strings).first;
    auto key = std::make_tuple(s.symbols.offset, s.symbols.size, s.strings.offset, s.strings.size);
    auto syms = symbol_tables_.find(key);
    if (syms == symbol_tables_.end()) {
        auto versions = versions_.try_emplace(key, file, s.versions,
                                              static_cast<std::size_t>(entries(file, s.symbols)));
        syms = symbol_tables_.try_emplace(key, file, s.symbols, strs->second,
                                          versions.first->second).first;
    }
    budget_.allow_symbols(syms->second.size());
    tables_.push_back(s.k->open(file, {s.table, s.label, s.loaders_use}, syms->second, budget_));
}

void check_symbols(const symbol_table &symbols, const symbol_rule &rule,
                   const std::function<void()> &walk, work_budget &budget, table_report &r)
{
    // Chunks big enough that a thread is worth starting.
    constexpr std::size_t least = 4096;
    const std::size_t n = symbols.size();
    const std::size_t chunks = std::clamp<std::size_t>(
        std::min<std::size_t>(std::thread::hardware_concurrency(), n / least), 1, 8);
    std::vector<std::future<table_report>> parts;
    parts.reserve(chunks);
    // The names are hashed while this thread walks the buckets; the rule
    // is applied once the walk is done.  Declared after parts, the promise
    // goes first when anything throws: a chunk still waiting for the walk
    // is told it will not come (broken_promise) before its future waits
    // for the chunk to end.
    std::promise<void> walked;
    auto check = [&symbols, &rule, &budget, walk_done = walked.get_future().share()](
                     std::size_t lo, std::size_t hi) {
        check_names names(symbols, rule.hash, budget);
        // Only the hashes are kept; the wanted test is cheap to repeat.
        std::vector<std::uint32_t> hashes;
        for (std::size_t i = lo; i < hi; ++i)
            if ((symbols.*rule.wanted)(i))
                hashes.push_back(names.hash(i));
        names.settle();
        walk_done.get();
        table_report part;
        part.symbols_checked = hashes.size();
        auto h = hashes.begin();
        for (std::size_t i = lo; i < hi; ++i) {
            if (!(symbols.*rule.wanted)(i))
                continue;
            std::uint64_t b = *h % rule.buckets;
            if (const char *reason = rule.miss(i, *h, b)) {
                std::string_view name = names.name(i);
                part.unreachable.push_back({i, name,
                                            version_suffix(name, symbols.versions().of(i),
                                                           symbols.at(i).shndx != 0),
                                            *h, rule.hash_digits, b, reason});
            }
            ++h;
        }
        return part;
    };
    // A table of one chunk is checked on this thread after its walk: a
    // thread of its own would cost more than it saves.
    const auto launch = chunks == 1 ? std::launch::deferred : std::launch::async;
    for (std::size_t k = 0; k < chunks; ++k) {
        // Each chunk has its own copy of check, which outlives this frame's.
        const std::size_t lo = n * k / chunks, hi = n * (k + 1) / chunks;
        try {
            parts.push_back(std::async(launch, check, lo, hi));
        } catch (const std::system_error &) { // no thread to be had: after the walk, then
            parts.push_back(std::async(std::launch::deferred, check, lo, hi));
        }
    }
    // A malformed table is reported as such before any bad name; the
    // chunks stop when they learn of it.
    try {
        walk();
    } catch (...) {
        walked.set_exception(std::current_exception());
        throw;
    }
    walked.set_value();
    for (auto &f : parts) {
        table_report p = f.get();
        r.symbols_checked += p.symbols_checked;
        r.unreachable.insert(r.unreachable.end(), p.unreachable.begin(), p.unreachable.end());
    }
}

} // namespace elfcheck
