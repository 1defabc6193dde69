// SPDX-License-Identifier: MIT
// elfhash: prints the ELF hash of names, checks the symbol hash tables of ELF
// files, or searches them for a name as a loader does.
#include "elf_file.hpp"
#include "hash_table.hpp"
#include "input_file.hpp"
#include "input_line.hpp"
#include "options.hpp"
#include "output.hpp"
#include "report.hpp"
#include "standard_descriptors.hpp"

#include "elfhash.h"
#include "elfhash/algorithm.hpp"
#include "elfhash/gnu_algorithm.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

using namespace elfcheck;

// Exit statuses; with several files the worst one wins.
constexpr int sound = 0, unreachable = 1, unusable = 2;

// Name mode prints the ELF hash (28 bits), or with --gnu the GNU one (32).
int hash_digits(const options &o)
{
    // At four bits a digit, 28 bits take 7 digits and 32 take 8.
    return o.gnu ? 8 : 7;
}

void hash_name(const std::string &name, const options &o)
{
    // The ELF hash never exceeds 28 bits, so narrowing it to 32 loses nothing.
    std::uint32_t hash = o.gnu ? gnu_hash(name.c_str())
                               : static_cast<std::uint32_t>(elf_hash(name.c_str()));
    print_line(hash_line(hash, hash_digits(o), name, name.size()));
}

void hash_lines_of_stdin(const options &o)
{
    // Tested before the first line is started, so that a closed standard input is reported as an
    // error; EBADF is passed directly, without relying on errno.
    if (standard_input_closed())
        throw elf_error(std::string("standard input: ") + std::strerror(EBADF));
    for (input_line line; line.start();) {
        // The hash draws the line's bytes through this callback, so it has to be computed before
        // line.finish(); the kept text and the length are read after that.
        auto next = [&line] { return line.next(); };
        std::uint32_t hash = o.gnu ? elfhash::detail::gnu_hash_bytes(next)
                                   : elfhash::detail::hash_bytes(next);
        line.finish();
        print_line(hash_line(hash, hash_digits(o), line.kept(), line.length()));
    }
}

int hash_names(const options &o)
{
    // Without operands, names come from standard input; a "-" among the operands reads it at that
    // place, so the output keeps the order of the operands.
    if (o.operands.empty())
        hash_lines_of_stdin(o);
    for (const std::string &name : o.operands) {
        if (name == "-")
            hash_lines_of_stdin(o);
        else
            hash_name(name, o);
    }
    return sound;
}

// Reports on each hash table of one file. The status becomes unreachable for a disagreement
// between the two views, or for an unreachable symbol in a table loaders use; those of other
// tables are printed but leave the status alone.
int check_tables(const std::string &path, const elf_file &file, const options &o)
{
    int status = sound;
    hash_tables tables(file);
    for (const std::string &d : tables.disagreements()) {
        status = unreachable;
        print_line(printable(path) + ": the section headers disagree with the dynamic segment: " + d);
    }
    for (const auto &t : tables.all()) {
        const hash_table &table = *t;
        table_report r = table.check();
        if (!r.unreachable.empty() && table.loaders_use())
            status = unreachable;
        // Quiet mode drops only the tables with nothing unreachable; the others are printed in
        // full, with their chart if stats are asked for.
        if (o.quiet && r.unreachable.empty())
            continue;
        print_line(summary_line(path, table.label(), r));
        for (const unreachable_symbol &s : r.unreachable)
            print_line(unreachable_line(s));
        if (o.stats)
            print(chain_chart(r));
        flush_output();
    }
    // A file without tables is no failure: the status stays sound unless a disagreement was
    // printed above.
    if (tables.all().empty() && !o.quiet)
        print_line(printable(path) + ": no hash table");
    return status;
}

// The first symbol named NAME that a lookup can return, if the symbol table has one.
bool defines(const symbol_table &symbols, const std::string &name, std::size_t &index)
{
    // The index is written only on success, so a caller may read it only after true is returned.
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (symbols.returnable(i) && symbols.name_is(i, name)) {
            index = i;
            return true;
        }
    }
    return false;
}

// Searches every table of one file for the name. Finding it in a table that loaders do not use is
// printed, but does not make the status sound.
int look_up(const std::string &path, const elf_file &file, const options &o)
{
    int status = unreachable; // until a table of the loader's finds it
    bool missed = false;
    hash_tables tables(file);
    for (const auto &t : tables.all()) {
        const hash_table &table = *t;
        lookup_result r = table.lookup(parse_version_query(o.name));
        if (table.loaders_use() && r.found)
            status = sound;
        std::string outcome;
        const symbol_table &symbols = table.symbols();
        std::size_t index = 0;
        // Quiet mode hides the hits only: a miss is still printed, even one in a table loaders do
        // not use.
        if (r.found) {
            if (o.quiet)
                continue;
            outcome = "found " + symbol_description(r.index, symbols.at(r.index));
        } else {
            missed |= table.loaders_use();
            outcome = r.filtered ? "not found: the Bloom filter rules it out" : "not found";
            if (defines(symbols, o.name, index))
                outcome += ", but its symbol table (" + symbols.table().label +
                           ") defines it: " + symbol_description(index, symbols.at(index));
        }
        print_line(lookup_line(path, table.label(), o.name, r) + ": " + outcome);
        flush_output();
    }
    if (tables.all().empty())
        print_line(printable(path) + ": no hash table");
    // One miss outweighs any hit: if the first of two loader tables finds the name and the second
    // does not, status is sound but missed is true, and the result is 1.
    return missed ? unreachable : status;
}

// Turns an elf_error or a lack of memory into a message and the status unusable, so that main can
// go on with the next file.
int run_on_file(const std::string &path, const options &o)
{
    // Messages name standard input as such; output lines name it "-".
    std::string label = path == "-" ? "standard input" : path;
    try {
        input_file in(path);
        // Nothing read of a file that changed meanwhile is printed: no
        // report, nor an error that the zeros read in its place seemed to show.
        output_check unchanged([&in] { in.require_unchanged(); });
        try {
            elf_file file(in.data(), in.size());
            return o.mode == options::check ? check_tables(path, file, o) : look_up(path, file, o);
        } catch (const elf_error &) {
            // The error may come from bytes that changed during the read, so this is asked first:
            // if it throws, its exception replaces the parse error.
            in.require_unchanged();
            throw;
        }
    } catch (const elf_error &e) {
        // Output already gathered goes out before the message, so the two appear in order where
        // both streams share a terminal.
        flush_output();
        std::fprintf(stderr, "elfhash: %s: %s\n", printable(label).c_str(), e.what());
    } catch (const std::bad_alloc &) {
        flush_output();
        std::fprintf(stderr, "elfhash: %s: out of memory\n", printable(label).c_str());
    }
    return unusable;
}

int usage_error_exit(const std::string &why)
{
    std::fprintf(stderr, "elfhash: %s\nTry 'elfhash --help' for more information.\n", why.c_str());
    return unusable;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        // Comes before any file is opened: POSIX gives a new file the lowest free descriptor, so
        // an input file could otherwise take the number of a closed standard stream.
        open_closed_standard_descriptors();
        options o;
        // Bad usage is caught apart from other failures because its message also points to --help.
        try {
            o = parse_options(argc, argv);
        } catch (const usage_error &e) {
            return usage_error_exit(e.what());
        }
        int status = sound;
        switch (o.mode) {
        case options::help:
            print(usage_text);
            print("\n");
            print(help_text);
            break;
        case options::version:
            print_line("elfhash " ELFHASH_VERSION_STRING);
            break;
        case options::hash_names:
            status = hash_names(o);
            break;
        case options::check:
        case options::lookup:
            // The statuses rise with severity, so the maximum is the worst: results of 1, 2 and 0
            // give 2, and the files after an unusable one are still processed.
            for (const std::string &path : o.operands)
                status = std::max(status, run_on_file(path, o));
            break;
        }
        // Flushed inside the try block, so that an exception thrown here ends in the status
        // unusable and not in the one computed above.
        flush_output();
        return status;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "elfhash: out of memory\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "elfhash: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "elfhash: unexpected failure\n");
    }
    return unusable;
}
