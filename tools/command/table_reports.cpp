// SPDX-License-Identifier: MIT
#include "table_reports.hpp"

#include "exit_status.hpp"
#include "file_tables.hpp"
#include "helper_threads.hpp"
#include "page_population.hpp"
#include "symbol_sweep.hpp"
#include "table_check.hpp"
#include "table_lookup.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <iterator>

namespace elfhash::cli {

namespace {

// The bytes a table's check reads, mapped before its threads start: the
// table, its symbols and their names.  A check on one thread faults them
// in as it goes, at no more cost, and does not hold the process's mappings
// up meanwhile, as the call does while other files are mapped.  The table's
// threads map them at once, a piece of 2 MiB at a time each: each piece has
// a page table of its own, which its thread alone locks (threads mapping
// one page table's pages at once waited for each other longer than one
// thread took for them all).
void populate_reads(const elf_file &file, const found_table &found)
{
    const symbol_table &symbols = found.table->symbols();
    const std::size_t threads = sweep_threads(symbols.size());
    if (threads == 1)
        return;
    constexpr std::uintptr_t piece = std::uintptr_t{2} << 20;
    struct span {
        std::uintptr_t start, end;
    };
    auto span_of = [](const void *start, std::size_t size) {
        const auto at = reinterpret_cast<std::uintptr_t>(start);
        return span{at, at + size};
    };
    span spans[] = {span_of(file.contents(found.table->header()), found.room),
                    span_of(file.contents(symbols.table()), symbols.table().size),
                    span_of(symbols.strings().bytes, symbols.strings().terminated_below)};
    // Spans that share a piece are mapped as one, with the bytes between
    // them: fewer than a piece's.
    std::sort(std::begin(spans), std::end(spans),
              [](const span &a, const span &b) { return a.start < b.start; });
    std::size_t count = 0;
    for (const span &s : spans) {
        if (s.start == s.end)
            continue;
        if (count > 0 && s.start / piece <= (spans[count - 1].end - 1) / piece)
            spans[count - 1].end = std::max(spans[count - 1].end, s.end);
        else
            spans[count++] = s;
    }
    // The pieces, numbered through the spans in turn: each thread takes
    // the next.
    auto pieces_of = [](const span &s) { return (s.end - 1) / piece - s.start / piece + 1; };
    std::atomic<std::size_t> next{0};
    const std::function<void()> job = [&] {
        std::size_t k = 0, first = 0; // span k, and the number of its first piece
        for (std::size_t p = next.fetch_add(1);; p = next.fetch_add(1)) {
            while (k < count && p - first >= pieces_of(spans[k]))
                first += pieces_of(spans[k++]);
            if (k == count)
                return;
            const std::uintptr_t start =
                std::max(spans[k].start, (spans[k].start / piece + (p - first)) * piece);
            const std::uintptr_t end = std::min(spans[k].end, start / piece * piece + piece);
            populate_pages(reinterpret_cast<const void *>(start), end - start);
        }
    };
    start_sweep_helpers();
    helper_team helpers(threads - 1, job);
    job();
    helpers.join();
}

// A table no loader uses has its report, but no say in the exit status.
void check(std::string_view path, const elf_file &file, const found_table &found, const options &o,
           printer &p, run_totals &t)
{
    populate_reads(file, found);
    table_report r = check_table(*found.table);
    ++t.tables;
    if (r.unreachable.empty()) {
        ++t.sound;
        if (o.quiet)
            return;
    } else {
        ++t.unsound;
        if (found.id.loaders_use)
            t.status = std::max(t.status, unreachable);
    }
    p.table(path, found.id, r);
}

struct search_outcome {
    bool found;
    bool printed;
};

// With --quiet a search is printed only when it misses a name that its
// table's symbol table defines: a name's absence from a file is no fault.
search_outcome search(std::string_view path, const found_table &found, const lookup_query &q,
                      const options &o, printer &p, run_totals &t)
{
    const version_query parsed = q.view();
    const table_lookup r = look_up(*found.table, parsed);
    ++t.lookups;
    ++(r.found ? t.found : t.missed);
    const bool print = !o.quiet || (!r.found && r.defined);
    if (print)
        p.lookup(path, found.id, {{q.asked, parsed}, r});
    return {r.found.has_value(), print};
}

} // namespace

void report_tables(std::string_view path, const elf_file &file, const options &o, printer &p,
                   run_totals &t)
{
    file_tables tables(file);
    const bool lookup = o.mode == options::lookup;
    // Symbols a lookup could return, which the dynamic segment names no
    // table to find: a finding of the check.
    const bool unsearched = !lookup && tables.unsearched() && !tables.unsearched()->symbols.empty();
    if (!lookup) {
        for (const disagreement &d : tables.disagreements()) {
            ++t.disagreements;
            t.status = std::max(t.status, unreachable);
            p.disagreement(path, d);
        }
        for (const wrong_version_hash &w : tables.version_hashes()) {
            ++t.version_hashes;
            t.status = std::max(t.status, unreachable);
            p.version_hash(path, w);
        }
        if (unsearched) {
            ++t.unsearched;
            t.status = std::max(t.status, unreachable);
            p.unsearched(path, *tables.unsearched());
        }
        for (const found_table &table : tables.all())
            check(path, file, table, o, p, t);
    }
    // A lookup succeeds when a table of the loader's finds the name and
    // none of them misses it; each name is looked up in turn.
    if (lookup)
        t.tables += tables.all().size();
    std::size_t loaders = 0;
    for (const found_table &table : tables.all())
        loaders += table.id.dynamic ? 1u : 0u;
    for (const lookup_query &q : lookup ? o.queries : std::vector<lookup_query>{}) {
        bool found = false, missed = false, printed = false;
        for (const found_table &table : tables.all()) {
            const search_outcome s = search(path, table, q, o, p, t);
            (s.found ? found : missed) |= table.id.loaders_use;
            printed |= s.printed;
        }
        if (missed || !found)
            t.status = std::max(t.status, unreachable);
        // Which of the lines is the one that counts on this system.
        if (printed && loaders > 1)
            for (const found_table &table : tables.all())
                if (table.id.glibc_searches)
                    p.loader_searches(path, {q.asked, q.view()}, table.id);
    }
    if (tables.all().empty()) {
        ++t.without_table;
        // A check of no table is sound, unless the loader has symbols it
        // cannot search for, which say so; a lookup finds nothing.
        if (lookup || (!o.quiet && !unsearched))
            p.no_table(path);
    }
}

} // namespace elfhash::cli
