// SPDX-License-Identifier: MIT
#include "table_reports.hpp"

#include "exit_status.hpp"
#include "file_tables.hpp"
#include "table_check.hpp"
#include "table_lookup.hpp"

#include <algorithm>
#include <optional>
#include <variant>

namespace elfhash::cli {

namespace {

void report_unwalkable(std::string_view path, const unwalkable_table &u, printer &p, run_totals &t)
{
    ++t.tables;
    ++t.unwalkable;
    t.status = std::max(t.status, unwalkable_status(u.id));
    p.unwalkable(path, u);
}

// A table no loader uses has its report, but no say in the exit status.
void check(std::string_view path, const found_table &found, const options &o, printer &p,
           run_totals &t)
{
    std::variant<table_report, unwalkable_table> checked = check_walkable(*found.table, found.id);
    if (const auto *u = std::get_if<unwalkable_table>(&checked)) {
        report_unwalkable(path, *u, p, t);
        return;
    }
    const table_report &r = std::get<table_report>(checked);
    ++t.tables;
    if (r.unreachable.empty()) {
        ++t.sound;
        if (o.quiet)
            return;
    } else {
        ++t.unsound;
        if (found.id.loaders_use)
            t.status = std::max(t.status, exit_status::unreachable);
    }
    p.table(path, found.id, r);
    if (o.mode == options::dump)
        p.contents(path, found.id, *found.table, r);
}

struct search_outcome {
    bool found;
    bool printed;
    bool walkable;
};

// With --quiet a search is printed only when it misses a name that its
// table's symbol table defines: a name's absence from a file is no fault.
search_outcome search(std::string_view path, const found_table &found, const lookup_query &q,
                      const options &o, printer &p, run_totals &t)
{
    const version_query parsed = q.view();
    std::optional<table_lookup> looked;
    try {
        looked = look_up(*found.table, parsed);
    } catch (const budget_error &) {
        throw;
    } catch (const elf_error &e) {
        // The walk of this name fails: the table is one no loader can walk.
        report_unwalkable(path, unwalkable_of(found.id, found.table->header().where, e), p, t);
        return {false, true, false};
    }
    const table_lookup &r = *looked;
    ++t.lookups;
    ++(r.found ? t.found : t.missed);
    const bool print = !o.quiet || (!r.found && r.defined);
    if (print)
        p.lookup(path, found.id, {{q.asked, parsed}, r});
    return {r.found.has_value(), print, true};
}

} // namespace

bool report_file_findings(std::string_view path, const std::vector<disagreement> &disagreements,
                          const file_tables &tables, bool versions, printer &p, run_totals &t)
{
    for (const disagreement &d : disagreements) {
        ++t.disagreements;
        t.status = std::max(t.status, exit_status::unreachable);
        p.disagreement(path, d);
    }
    for (const wrong_version_hash &w : versions ? tables.version_hashes()
                                                : std::vector<wrong_version_hash>{}) {
        ++t.version_hashes;
        t.status = std::max(t.status, exit_status::unreachable);
        p.version_hash(path, w);
    }
    for (const version_record &r : tables.unneeded_files()) {
        ++t.unneeded_files;
        t.status = std::max(t.status, exit_status::unreachable);
        p.unneeded_file(path, r);
    }
    // Symbols a lookup could return, which the dynamic segment names no
    // table to find.
    const bool unsearched = tables.unsearched() && !tables.unsearched()->symbols.empty();
    if (unsearched) {
        ++t.unsearched;
        t.status = std::max(t.status, exit_status::unreachable);
        p.unsearched(path, *tables.unsearched());
    }
    return unsearched;
}

void report_file_warnings(std::string_view path, const file_tables &tables, printer &p)
{
    for (const elf_error &e : tables.miscounted_versions())
        p.warning(path, {file_warning::kind::version_count, e.parts()});
}

void report_tables(std::string_view path, const elf_file &file, const options &o,
                   const thread_share &threads, printer &p, run_totals &t)
{
    file_tables tables(file, threads);
    report_file_warnings(path, tables, p);
    const bool lookup = o.mode == options::lookup;
    const bool unsearched =
        !lookup && report_file_findings(path, tables.disagreements(), tables, true, p, t);
    for (const unwalkable_table &u : tables.unwalkable())
        report_unwalkable(path, u, p, t);
    if (!lookup)
        for (const found_table &table : tables.all())
            check(path, table, o, p, t);
    // A lookup succeeds when a table of the loader's finds the name and
    // none of them misses it; each name is looked up in turn.  A table
    // whose walk fails is reported once, and searched no more.
    std::vector<bool> walkable(tables.all().size(), true);
    if (lookup)
        t.tables += tables.all().size();
    std::size_t loaders = 0;
    for (const found_table &table : tables.all())
        loaders += table.id.dynamic ? 1u : 0u;
    for (const lookup_query &q : lookup ? o.queries : std::vector<lookup_query>{}) {
        bool found = false, missed = false, printed = false;
        for (std::size_t k = 0; k < tables.all().size(); ++k) {
            const found_table &table = tables.all()[k];
            if (!walkable[k])
                continue;
            const search_outcome s = search(path, table, q, o, p, t);
            if (!s.walkable) {
                walkable[k] = false;
                --t.tables; // counted as a table searched already
                continue;
            }
            (s.found ? found : missed) |= table.id.loaders_use;
            printed |= s.printed;
        }
        if (missed || !found)
            t.status = std::max(t.status, exit_status::unreachable);
        // Which of the lines is the one that counts on this system.
        if (printed && loaders > 1)
            for (const found_table &table : tables.all())
                if (table.id.glibc_searches)
                    p.loader_searches(path, {q.asked, q.view()}, table.id);
    }
    if (tables.all().empty() && tables.unwalkable().empty()) {
        ++t.without_table;
        // A check of no table is sound, unless the loader has symbols it
        // cannot search for, which say so; a lookup finds nothing.
        if (lookup || (!o.quiet && !unsearched))
            p.no_table(path);
    }
}

} // namespace elfhash::cli
