// SPDX-License-Identifier: MIT
// What --check and --lookup find, as events handed to a printer: the checks
// produce facts, and a printer makes them text (text_printer.cpp) or JSON
// Lines (json_printer.cpp).  A new kind of finding is a new event, a new
// fact a new field.
#ifndef ELFHASH_TOOLS_PRINTER_HPP
#define ELFHASH_TOOLS_PRINTER_HPP

#include "hash_table.hpp"
#include "options.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace elfcheck {

// Which table a report is about.
struct table_id {
    std::string label; // as the text names it: "section 4 (.hash, SysV)", "DT_GNU_HASH at 0x2a8"
    std::string kind;  // "SysV", "GNU"
    bool loaders_use;  // whether its verdict is the file's
};

struct indexed_symbol {
    std::size_t index; // in its symbol table
    symbol fields;
    std::string name;  // as nm -D writes it, with its version: "memcpy@@GLIBC_2.14"
};

// A symbol of the name that a lookup met and did not take.
struct passed_symbol {
    indexed_symbol symbol;
    std::string reason; // "hidden version", "undefined here: imported, ..."
};

// One table's search for one name.
struct lookup_report {
    std::string_view name; // as asked: NAME, NAME@VERSION or NAME@@VERSION
    lookup_result search;
    std::optional<indexed_symbol> found;
    std::vector<passed_symbol> passed; // by the search, in its order
    // When the search misses a name that the table's symbol table defines:
    // the symbol, and that table as messages name it ("section 5",
    // "DT_SYMTAB at 0x3d8").
    std::optional<indexed_symbol> defined;
    std::string symbol_table;
    // Else the other symbols of the name the symbol table has: imported, or
    // defined at other versions only.
    std::vector<passed_symbol> elsewhere;
};

// The counts of a run, for its summary.
struct run_totals {
    bool lookup = false;           // of a run of --lookup
    std::size_t files = 0;         // checked, usable or not
    std::size_t tables = 0;        // checked or searched
    std::size_t sound = 0;         // tables
    std::size_t unsound = 0;       // tables with unreachable symbols
    std::size_t disagreements = 0; // of the section headers with the dynamic segment
    std::size_t found = 0;         // searches that found the name
    std::size_t missed = 0;        // searches that did not
    std::size_t unusable = 0;      // files
    std::size_t without_table = 0; // files
    std::size_t skipped = 0;       // files in a walk that are not ELF
    int status = 0;                // the worst exit status

    run_totals &operator+=(const run_totals &t);
};

// Where a printer's text goes: standard output and standard error, or a
// file's place in the run's ordered output.  Each call is whole lines.
class sink {
public:
    virtual ~sink() = default;
    virtual void out(std::string_view text) = 0;
    virtual void err(std::string_view text) = 0;
    // Writes out what the sink keeps, if it keeps any.
    virtual void flush() {}
};

// A sink that keeps the text, for tests and the fuzzer.
struct string_sink : sink {
    std::string out_text, err_text;
    void out(std::string_view text) override { out_text += text; }
    void err(std::string_view text) override { err_text += text; }
};

class printer {
public:
    virtual ~printer() = default;
    // file is as given on the command line or found in a walk, "-" for
    // standard input.
    virtual void table(std::string_view file, const table_id &table, const table_report &r) = 0;
    virtual void lookup(std::string_view file, const table_id &table, const lookup_report &r) = 0;
    // Where the section headers describe a table of the loader's otherwise
    // than the dynamic segment does.
    virtual void disagreement(std::string_view file, std::string_view what) = 0;
    virtual void no_table(std::string_view file) = 0;
    virtual void error(std::string_view file, std::string_view message) = 0;
    virtual void summary(const run_totals &t) = 0;
};

// The printer of the format o asks for; it writes to out.
std::unique_ptr<printer> make_printer(const options &o, sink &out);
std::unique_ptr<printer> make_text_printer(bool stats, sink &out);
std::unique_ptr<printer> make_json_printer(bool stats, sink &out);

} // namespace elfcheck

#endif
