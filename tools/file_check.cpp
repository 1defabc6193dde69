// SPDX-License-Identifier: MIT
#include "file_check.hpp"

#include "exit_status.hpp"
#include "hash_table.hpp"
#include "input_file.hpp"
#include "report.hpp"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace elfcheck {

namespace {

table_id identify(const hash_table &table)
{
    return {table.label(), table.kind(), table.loaders_use()};
}

indexed_symbol describe(const symbol_table &symbols, std::size_t i)
{
    symbol s = symbols.at(i);
    return {i, s, versioned_name(symbols.name(i), symbols.versions().of(i), s.shndx != 0)};
}

std::vector<passed_symbol> describe(const symbol_table &symbols,
                                    const std::vector<version_search::visit> &visits)
{
    std::vector<passed_symbol> out;
    for (const version_search::visit &v : visits)
        out.push_back({describe(symbols, v.index), pass_reason(v.verdict, symbols.versions().of(v.index))});
    return out;
}

// A table no loader uses has its report, but no say in the exit status.
void check(std::string_view path, const hash_table &table, const options &o, printer &p,
           run_totals &t)
{
    table_report r = table.check();
    ++t.tables;
    if (r.unreachable.empty()) {
        ++t.sound;
        if (o.quiet)
            return;
    } else {
        ++t.unsound;
        if (table.loaders_use())
            t.status = std::max(t.status, unreachable);
    }
    p.table(path, identify(table), r);
}

// Whether the search passed over symbol i.
bool met(const lookup_result &search, std::size_t i)
{
    for (const version_search::visit &v : search.passed_over)
        if (v.index == i)
            return true;
    return false;
}

// Returns whether the search found the name.
bool look_up(std::string_view path, const hash_table &table, std::string_view name,
             const options &o, printer &p, run_totals &t)
{
    const version_query query = parse_version_query(name);
    lookup_report r{name, table.lookup(query), std::nullopt, {}, std::nullopt, {}, {}};
    const symbol_table &symbols = table.symbols();
    ++t.tables;
    if (r.search.found) {
        ++t.found;
        if (o.quiet)
            return true;
        r.found = describe(symbols, r.search.index);
    } else {
        ++t.missed;
        // What the table would have given, had its walk met every symbol
        // of the name; else what there is of the name, that the walk did
        // not meet.
        version_search all = search_all(symbols, query);
        r.symbol_table = symbols.table().label;
        if (std::optional<std::size_t> taken = all.found()) {
            r.defined = describe(symbols, *taken);
        } else {
            std::vector<version_search::visit> others;
            for (const version_search::visit &v : all.passed_over())
                if (!met(r.search, v.index))
                    others.push_back(v);
            r.elsewhere = describe(symbols, others);
        }
    }
    r.passed = describe(symbols, r.search.passed_over);
    p.lookup(path, identify(table), r);
    return r.search.found;
}

// Passes a file's reports on only while the file is still what was read:
// the bytes read of a file that changed meanwhile may be zeros standing in
// for its own.
class unchanged_sink final : public sink {
public:
    unchanged_sink(const input_file &in, sink &to) : in_(in), to_(to) {}
    void out(std::string_view text) override
    {
        in_.require_unchanged();
        to_.out(text);
    }
    void err(std::string_view text) override
    {
        in_.require_unchanged();
        to_.err(text);
    }

private:
    const input_file &in_;
    sink &to_;
};

// Whether the file begins with the ELF magic number, or with a part of it
// and then ends: anything else is not an ELF file at all.
bool starts_as_elf(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true; // opened again to be checked, and then the error is reported
    unsigned char magic[sizeof elf_magic];
    ssize_t got = ::pread(fd, magic, sizeof magic, 0);
    ::close(fd);
    if (got < 0)
        return true;
    std::size_t n = static_cast<std::size_t>(got);
    return n > 0 && std::memcmp(magic, elf_magic, n) == 0;
}

} // namespace

void check_tables(std::string_view path, const elf_file &file, const options &o, printer &p,
                  run_totals &t)
{
    hash_tables tables(file);
    const bool lookup = o.mode == options::lookup;
    if (!lookup) {
        for (const std::string &d : tables.disagreements()) {
            ++t.disagreements;
            t.status = std::max(t.status, unreachable);
            p.disagreement(path, d);
        }
    }
    if (!lookup)
        for (const auto &table : tables.all())
            check(path, *table, o, p, t);
    // A lookup succeeds when a table of the loader's finds the name and
    // none of them misses it; each name is looked up in turn.
    for (const std::string &name : lookup ? o.names : std::vector<std::string>{}) {
        bool found = false, missed = false;
        for (const auto &table : tables.all()) {
            if (look_up(path, *table, name, o, p, t))
                found |= table->loaders_use();
            else
                missed |= table->loaders_use();
        }
        if (missed || !found)
            t.status = std::max(t.status, unreachable);
    }
    if (tables.all().empty()) {
        ++t.without_table;
        // A check of no table is sound; a lookup finds nothing.
        if (lookup || !o.quiet)
            p.no_table(path);
    }
}

run_totals check_file(const listed_file &f, const options &o, sink &out)
{
    run_totals t;
    t.lookup = o.mode == options::lookup;
    if (f.problem.empty() && f.found_in_walk && !starts_as_elf(f.path)) {
        t.skipped = 1;
        return t;
    }
    t.files = 1;
    std::unique_ptr<printer> p = make_printer(o, out);
    try {
        if (!f.problem.empty())
            throw elf_error(f.problem);
        input_file in(f.path);
        // Nothing read of a file that changed meanwhile is printed: no
        // report, nor an error that the zeros read in its place seemed to show.
        unchanged_sink unchanged(in, out);
        try {
            elf_file file(in.data(), in.size());
            check_tables(f.path, file, o, *make_printer(o, unchanged), t);
            return t;
        } catch (const elf_error &) {
            in.require_unchanged();
            throw;
        }
    } catch (const elf_error &e) {
        p->error(f.path, e.what());
    } catch (const std::bad_alloc &) {
        p->error(f.path, "out of memory");
    }
    ++t.unusable;
    t.status = unusable;
    return t;
}

} // namespace elfcheck
