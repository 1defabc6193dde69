// SPDX-License-Identifier: MIT
// The reports as lines of text: the tables' on standard output, errors and
// the summary on standard error.
#include "escape.hpp"
#include "labels.hpp"
#include "printer.hpp"
#include "shown_names.hpp"
#include "text_lines.hpp"

namespace elfhash::cli {

namespace {

// Turns each report it is handed into lines of text: findings about files and tables go to
// out_.out(), while errors, warnings and the closing totals go to out_.err(). Helpers such as
// summary_line() and lookup_report_line() word the longer lines, and the methods here choose which
// to print and in what order. Reports of several lines go through a line_batch, which the method
// ends with done(); single lines go straight to the sink. sections_ lasts from one call to the
// next, so the order of the reports decides where a long section name is printed whole.
class text_printer final : public printer {
public:
    text_printer(bool stats, sink &out) : stats_(stats), out_(out) {}

    void start(run_mode) override {}
    // The text names a file on each line, and counts what a walk passes over.
    void file(std::string_view, std::string_view, const file_summary &) override {}
    void skipped(std::string_view, skip_reason) override {}

    void table(std::string_view file, const table_id &table, const table_report &r) override
    {
        line_batch lines(out_);
        // How the symbols were counted is passed on only when table.counted holds something; an
        // empty text leaves that part out of the line.
        lines.line(summary_line(file, table_label(table, section_name(table, sections_)), r,
                                table.counted ? count_text(*table.counted) : ""));
        for (const table_oddity &o : r.oddities)
            lines.line("  irregular: " + oddity_text(o, table.format));
        // Made anew for each table: a long name that two of its unreachable symbols share is whole
        // in the first line and cut in the second, and the next table starts afresh.
        shown_before before;
        for (const unreachable_symbol &s : r.unreachable)
            lines.line(unreachable_line(s, r.function, before));
        // The chart goes straight to out_, past the batch, so the batch is ended first; otherwise
        // the chart could come out above the table's own lines.
        lines.done();
        if (stats_)
            out_.out(chain_chart(r));
    }

    void unwalkable(std::string_view file, const unwalkable_table &t) override
    {
        out_.out(printable(file) + ": " + table_label(t.id, section_name(t.id, sections_)) +
                 ": cannot be walked: " + message_text(t.why) + "\n");
    }

    void lookup(std::string_view file, const table_id &table, const lookup_report &l) override
    {
        // Only the line is used; the counts of listed symbols that come back with it are dropped.
        out_.out(
            lookup_report_line(file, table_label(table, section_name(table, sections_)), l).line +
            "\n");
    }

    // Neither the file nor the table is named in these lines, so they make sense only below the
    // summary line that table() prints.
    void contents(std::string_view, const table_id &, const hash_table &t,
                  const table_report &r) override
    {
        line_batch lines(out_);
        dump_lines(t, r, lines);
        lines.done();
    }

    // The parameter needs the word struct because inside the class the name disagreement means
    // this method, which hides the type.
    void disagreement(std::string_view file, const struct disagreement &d) override
    {
        out_.out(printable(file) + ": the section headers disagree with the dynamic segment: " +
                 disagreement_text(d) + "\n");
    }

    void version_hash(std::string_view file, const wrong_version_hash &w) override
    {
        out_.out(printable(file) + ": " + version_hash_text(w) + "\n");
    }

    void unneeded_file(std::string_view file, const version_record &r) override
    {
        out_.out(printable(file) + ": " + unneeded_file_text(r) + "\n");
    }

    void unsearched(std::string_view file, const unsearched_symbols &u) override
    {
        // With 3 symbols and u.counted unset, the part after the place reads "3 symbols checked:
        // the dynamic segment names no hash table"; a count adds its text in parentheses after
        // "checked".
        std::string text = printable(file) + ": " + place(u.symbol_table) + ": " +
                           count(u.symbols.size(), "symbol") + " checked" +
                           (u.counted ? " (" + count_text(*u.counted) + ")" : "") +
                           ": the dynamic segment names no hash table, and the loader finds none "
                           "of them\n";
        line_batch lines(out_);
        text.pop_back(); // its newline: the batch adds each line's
        lines.line(text);
        shown_before before;
        for (const unsearched_symbol &s : u.symbols) {
            // before is shared by the whole loop, so whether a long name is cut depends on the
            // symbols listed above it.
            const shown_names n = shown_names_of(s.name, s.version, s.defined, before);
            lines.line("  unreachable: symbol " + str(s.index) + " " +
                       symbol_text(n.name, n.marker, n.version, true) + ": no hash table");
        }
        lines.done();
    }

    void fix(std::string_view file, const table_id &table, const table_fix &f,
             bool dry_run) override
    {
        line_batch lines(out_);
        lines.line(fix_line(file, table_label(table, section_name(table, sections_)), f, dry_run));
        shown_before before;
        // Only a refused table has its unreachable symbols listed, from f.before and with that
        // report's hash function. Any other outcome gets just the one line, with or without
        // dry_run.
        if (f.what == table_fix::outcome::refused)
            for (const unreachable_symbol &s : f.before.unreachable)
                lines.line(unreachable_line(s, f.before.function, before));
        lines.done();
    }

    void version_fix(std::string_view file, const version_hash_fix &f, bool dry_run) override
    {
        out_.out(printable(file) + ": " + version_fix_text(f, dry_run) + "\n");
    }

    void no_table(std::string_view file) override
    {
        out_.out(printable(file) + ": no hash table\n");
    }

    void debug_file(std::string_view file) override
    {
        out_.out(printable(file) + ": a debug file, with nothing a loader reads: not checked\n");
    }

    void archive(std::string_view file, const archive_contents &a) override
    {
        // A thin archive reads "a thin ar archive of 2 members kept outside it"; any other also
        // says how many are ELF, as in "an ar archive of 2 members, 1 of them ELF".
        out_.out(printable(file) + ": " + (a.thin ? "a thin ar archive of " : "an ar archive of ") +
                 count(a.members, "member") +
                 (a.thin ? " kept outside it" : ", " + str(a.elf_members) + " of them ELF") +
                 ", with nothing a loader reads: not checked\n");
    }

    void core_file(std::string_view file) override
    {
        out_.out(printable(file) + ": a core file, with nothing a loader reads: not checked\n");
    }

    void loader_searches(std::string_view file, const asked_name &name,
                         const table_id &table) override
    {
        out_.out(printable(file) + ": " + quoted_name(name.text) + ": glibc searches " +
                 table_label(table, section_name(table, sections_)) + "\n");
    }

    void error(std::string_view file, const file_error &e) override
    {
        // Messages name standard input as such; output lines name it "-".
        std::string_view label = file == "-" ? "standard input" : file;
        out_.err("elfhash: " + printable(label) + ": " + message_text(e.message) + "\n");
    }

    void warning(std::string_view file, const file_warning &w) override
    {
        // Renamed as in error(); unlike an error, the line goes on to say what the problem leads
        // to.
        std::string_view label = file == "-" ? "standard input" : file;
        out_.err("elfhash: " + printable(label) + ": warning: " + message_text(w.message) + ": " +
                 warning_consequence(w.what) + "\n");
    }

    // shown may hold just the beginning of a long name, so the full length comes separately for
    // hash_line() to print after the cut. The hash is handed in too, since one worked out from a
    // cut name could differ.
    void name(std::string_view shown, std::size_t length, std::uint32_t hash,
              hash_function f) override
    {
        std::string line = hash_line(hash, f, shown, length);
        line.push_back('\n');
        out_.out(line);
    }

    void summary(const run_totals &t) override
    {
        // lookup is tested before fix, so a run with both set is worded as a lookup; with neither
        // set it is a check. For example, 2 tables and 3 lookups give "2 tables, 3 lookups: 2
        // found, 1 missed". The main verdicts are printed even at 0, the conditional parts only
        // when their count is not. "Hash" takes "es" in the plural, so its counts are put together
        // here without count().
        std::string verdicts =
            t.lookup ? count(t.tables, "table") + ", " + count(t.lookups, "lookup") + ": " +
                           str(t.found) + " found, " + str(t.missed) + " missed" +
                           (t.unwalkable ? ", " + str(t.unwalkable) + " cannot be walked" : "")
            : t.fix
                ? count(t.tables, "table") + ": " + str(t.fixed) +
                      (t.dry_run ? " would be fixed, " : " fixed, ") + str(t.sound) + " sound, " +
                      str(t.refused) + " cannot be fixed" +
                      (t.unwalkable ? ", " + str(t.unwalkable) + " cannot be walked" : "") +
                      (t.left_alone ? ", " + str(t.left_alone) + " left alone" : "") +
                      (t.version_hashes_fixed
                           ? ", " + str(t.version_hashes_fixed) + " version hash" +
                                 (t.version_hashes_fixed == 1 ? "" : "es") +
                                 (t.dry_run ? " would be fixed" : " fixed")
                           : "") +
                      (t.version_hashes_refused
                           ? ", " + str(t.version_hashes_refused) + " version hash" +
                                 (t.version_hashes_refused == 1 ? "" : "es") + " cannot be fixed"
                           : "")
                : count(t.tables, "table") + ": " + str(t.sound) + " sound, " + str(t.unsound) +
                      " unsound" +
                      (t.unwalkable ? ", " + str(t.unwalkable) + " cannot be walked" : "") +
                      (t.disagreements ? ", " + count(t.disagreements, "disagreement") : "") +
                      (t.version_hashes ? ", " + str(t.version_hashes) + " wrong version hash" +
                                              (t.version_hashes == 1 ? "" : "es")
                                        : "") +
                      (t.unneeded_files
                           ? ", " + count(t.unneeded_files, "file") + " needed but not named"
                           : "") +
                      (t.unsearched
                           ? ", " + count(t.unsearched, "symbol table") + " with no hash table"
                           : "");
        // A check of 3 files, one of them unusable, may end with "elfhash: 3 files, 2 tables: 2
        // sound, 0 unsound, 1 file unusable, 0 without a hash table, 0 skipped (not ELF)". Debug
        // files, archives and core files are mentioned only when there were some.
        out_.err("elfhash: " + count(t.files, "file") + ", " + verdicts + ", " +
                 count(t.unusable, "file") + " unusable, " + str(t.without_table) +
                 " without a hash table, " + str(t.skipped) + " skipped (not ELF)" +
                 (t.debug_files ? ", " + count(t.debug_files, "debug file") : "") +
                 (t.archives ? ", " + count(t.archives, "archive") : "") +
                 (t.core_files ? ", " + count(t.core_files, "core file") : "") + "\n");
    }

private:
    // Whether table() adds the chart of chain lengths below a table's lines.
    bool stats_;
    // Held by reference, so the sink has to outlive the printer.
    sink &out_;
    // The section names of tables this file's reports printed: a long one
    // that many tables share is printed whole once.
    shown_before sections_;
};

} // namespace

// The class is in an unnamed namespace, so code elsewhere gets it through this function and sees
// only a printer.
std::unique_ptr<printer> make_text_printer(bool stats, sink &out)
{
    return std::make_unique<text_printer>(stats, out);
}

} // namespace elfhash::cli
