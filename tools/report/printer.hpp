// SPDX-License-Identifier: MIT
// What --check, --lookup and --fix find, as events handed to a printer: the checks
// produce findings as data, and a printer makes them text (text_printer.cpp)
// or JSON Lines (json_printer.cpp).  A new kind of finding is a new event, a
// new fact a new field; a new output format a new printer.
#ifndef ELFHASH_TOOLS_REPORT_PRINTER_HPP
#define ELFHASH_TOOLS_REPORT_PRINTER_HPP

#include "ar_archive.hpp"
#include "disagreement.hpp"
#include "elf_error.hpp"
#include "exit_status.hpp"
#include "file_summary.hpp"
#include "hash_table.hpp"
#include "table_id.hpp"
#include "table_fix.hpp"
#include "version_hash_fix.hpp"
#include "table_lookup.hpp"
#include "unsearched_symbols.hpp"
#include "unwalkable_table.hpp"
#include "version_hashes.hpp"
#include "version_match.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace elfhash::cli {

enum class output_format : unsigned char { text, json };

// What a run does with its files.
enum class run_mode : unsigned char { check, dump, lookup, fix, names, count_ /* not a mode */ };

// Why a file a walk found is passed over.
enum class skip_reason : unsigned char {
    not_elf,    // its bytes do not start with the ELF magic
    debug_file, // a split debug file, with nothing a loader reads
    archive,    // an ar archive, whose members a linker reads
    core_file,  // a core dump
    count_      // not a reason
};

// A name as --lookup asks for it.
struct asked_name {
    std::string_view text; // as asked: NAME, NAME@VERSION or NAME@@VERSION
    const version_query &parsed;
};

// One table's search for one name.
struct lookup_report {
    asked_name asked;
    const table_lookup &result;
};

// Why a file could not be checked.
struct file_error {
    enum class kind : unsigned char {
        not_elf,       // its bytes do not start with the ELF magic
        malformed,     // the bytes of an ELF file: an elf_error
        no_such_file,
        is_directory,
        unreadable,    // unreadable, too large a stream, not the file listed
        changed,       // another process changed it while it was read
        out_of_memory,
        read_only,     // --fix cannot replace it: the file or its directory is read-only,
        hard_links,    // it has other hard links,
        locked,        // another process holds its lock (flock) too long,
        unwritable,    // or another step of the replacement failed
        names_a_file,  // a name to hash that is a file --check takes
        count_         // not a kind
    };
    kind what;
    std::vector<elf_error::part> message;
};

// A fault the command went on past, in a part of the file the loader does
// not read: the verdicts are the loader's still.
struct file_warning {
    enum class kind : unsigned char {
        section_headers, // the section header table cannot be read
        version_count,   // a version chain's count is not its length
        count_           // not a kind
    };
    kind what;
    std::vector<elf_error::part> message;
};

// The counts of a run, for its summary.
struct run_totals {
    bool lookup = false;           // of a run of --lookup
    bool fix = false;              // of a run of --fix
    bool dry_run = false;          // of --fix --dry-run
    bool names = false;            // of names hashed, not files
    std::size_t hashed = 0;        // names
    std::size_t files = 0;         // checked, usable or not
    std::size_t tables = 0;        // checked or searched
    std::size_t sound = 0;         // tables
    std::size_t unsound = 0;       // tables with unreachable symbols
    std::size_t unwalkable = 0;    // tables no loader can walk
    std::size_t disagreements = 0; // of the section headers with the dynamic segment
    std::size_t version_hashes = 0; // versions whose hash is not their name's
    std::size_t unneeded_files = 0; // files versions are needed from that no DT_NEEDED names
    std::size_t unsearched = 0;    // symbol tables the dynamic segment names no hash table for
    std::size_t found = 0;         // searches that found the name
    std::size_t missed = 0;        // searches that did not
    std::size_t fixed = 0;         // tables rebuilt (with --dry-run, to be)
    std::size_t refused = 0;       // tables a loader uses that cannot be fixed in place
    std::size_t left_alone = 0;    // tables that miss symbols, which no loader uses
    std::size_t version_hashes_fixed = 0; // (with --dry-run, to be)
    std::size_t version_hashes_refused = 0; // left as they are: which is wrong is not known
    std::size_t unusable = 0;      // files
    std::size_t without_table = 0; // files
    std::size_t skipped = 0;       // files in a walk that are not ELF
    std::size_t debug_files = 0;   // split debug files, with nothing a loader reads
    std::size_t archives = 0;      // ar archives, whose members a linker reads
    std::size_t core_files = 0;    // core dumps
    std::size_t lookups = 0;       // searches of a table for a name
    exit_status status = exit_status::sound; // the worst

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

// Lines on their way to a sink, passed on in batches of about 64 KiB: a
// report of many lines is written as it is made, in bounded memory, in few
// calls.  done() passes on the rest; a batch not done is dropped.
class line_batch {
public:
    explicit line_batch(sink &to) : to_(to) {}
    // Adds the line and its newline.
    void line(std::string_view text);
    void done();

private:
    static constexpr std::size_t most = 64 * 1024;
    sink &to_;
    std::string batch_;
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
    // What comes before the reports of a run.
    virtual void start(run_mode mode) = 0;
    // Before the reports of an ELF file: what it is, and what a symbolic
    // link of that name holds (empty for a file of that name itself).
    virtual void file(std::string_view file, std::string_view names, const file_summary &s) = 0;
    // A file a walk found and passed over.
    virtual void skipped(std::string_view file, skip_reason why) = 0;
    // file is as given on the command line or found in a walk, "-" for
    // standard input.
    virtual void table(std::string_view file, const table_id &table, const table_report &r) = 0;
    // A table that no loader can walk, and why.
    virtual void unwalkable(std::string_view file, const unwalkable_table &t) = 0;
    virtual void lookup(std::string_view file, const table_id &table, const lookup_report &r) = 0;
    // With --dump, after a table's event: its words and its buckets'
    // entries (hash_table::show_contents), and the chain lengths of its
    // check, r.
    virtual void contents(std::string_view file, const table_id &table, const hash_table &t,
                          const table_report &r) = 0;
    // Where the section headers describe a table of the loader's otherwise
    // than the dynamic segment does.
    virtual void disagreement(std::string_view file, const struct disagreement &d) = 0;
    // A version whose hash is not its name's.
    virtual void version_hash(std::string_view file, const wrong_version_hash &w) = 0;
    // Versions needed from a file that no DT_NEEDED entry names (the first
    // of them).
    virtual void unneeded_file(std::string_view file, const version_record &r) = 0;
    // A symbol table whose symbols the loader cannot search for.
    virtual void unsearched(std::string_view file, const unsearched_symbols &u) = 0;
    // What --fix did, or with dry_run would do, with one table, and with
    // one version's hash.
    virtual void fix(std::string_view file, const table_id &table, const table_fix &f,
                     bool dry_run) = 0;
    virtual void version_fix(std::string_view file, const version_hash_fix &f, bool dry_run) = 0;
    virtual void no_table(std::string_view file) = 0;
    // A debug file named on the command line: it has nothing a loader reads.
    virtual void debug_file(std::string_view file) = 0;
    // An ar archive named on the command line: what it holds, not checked.
    virtual void archive(std::string_view file, const archive_contents &a) = 0;
    // A core file named on the command line: not checked.
    virtual void core_file(std::string_view file) = 0;
    // After the searches of a file's tables for one name, when more than
    // one of them is a loader's: the one the system's loader searches.
    virtual void loader_searches(std::string_view file, const asked_name &name,
                                 const table_id &table) = 0;
    virtual void error(std::string_view file, const file_error &e) = 0;
    virtual void warning(std::string_view file, const file_warning &w) = 0;
    virtual void summary(const run_totals &t) = 0;
    // A name hashed, of which `shown` is the part a report shows (at most
    // name_print_limit bytes) and `length` the whole length.
    virtual void name(std::string_view shown, std::size_t length, std::uint32_t hash,
                      hash_function f) = 0;
};

// The printer of that format; it writes to out.
std::unique_ptr<printer> make_printer(output_format format, bool stats, sink &out);
std::unique_ptr<printer> make_text_printer(bool stats, sink &out);
std::unique_ptr<printer> make_json_printer(bool stats, sink &out);

} // namespace elfhash::cli

#endif
