// SPDX-License-Identifier: MIT
// The reports as lines of text: the tables' on standard output, errors and
// the summary on standard error.
#include "escape.hpp"
#include "labels.hpp"
#include "printer.hpp"
#include "text_lines.hpp"

namespace elfhash::cli {

namespace {

class text_printer final : public printer {
public:
    text_printer(bool stats, sink &out) : stats_(stats), out_(out) {}

    void start() override {}

    void table(std::string_view file, const table_id &table, const table_report &r) override
    {
        line_batch lines(out_);
        lines.line(summary_line(file, table_label(table), r));
        shown_before before;
        for (const unreachable_symbol &s : r.unreachable)
            lines.line(unreachable_line(s, r.function, before));
        lines.done();
        if (stats_)
            out_.out(chain_chart(r));
    }

    void lookup(std::string_view file, const table_id &table, const lookup_report &l) override
    {
        out_.out(lookup_report_line(file, table_label(table), l).line + "\n");
    }

    void disagreement(std::string_view file, const struct disagreement &d) override
    {
        out_.out(printable(file) + ": the section headers disagree with the dynamic segment: " +
                 disagreement_text(d) + "\n");
    }

    void no_table(std::string_view file) override
    {
        out_.out(printable(file) + ": no hash table\n");
    }

    void debug_file(std::string_view file) override
    {
        out_.out(printable(file) + ": a debug file, with nothing a loader reads: not checked\n");
    }

    void loader_searches(std::string_view file, const asked_name &name,
                         const table_id &table) override
    {
        out_.out(printable(file) + ": " + quoted_name(name.text) + ": glibc searches " +
                 table_label(table) + "\n");
    }

    void error(std::string_view file, const file_error &e) override
    {
        // Messages name standard input as such; output lines name it "-".
        std::string_view label = file == "-" ? "standard input" : file;
        out_.err("elfhash: " + printable(label) + ": " + message_text(e.message) + "\n");
    }

    void summary(const run_totals &t) override
    {
        std::string verdicts = t.lookup
            ? count(t.tables, "table") + ", " + count(t.lookups, "lookup") + ": " + str(t.found) +
                  " found, " + str(t.missed) + " missed"
            : count(t.tables, "table") + ": " + str(t.sound) + " sound, " + str(t.unsound) + " unsound" +
                  (t.disagreements ? ", " + count(t.disagreements, "disagreement") : "");
        out_.err("elfhash: " + count(t.files, "file") + ", " + verdicts + ", " +
                 count(t.unusable, "file") + " unusable, " + str(t.without_table) +
                 " without a hash table, " + str(t.skipped) + " skipped (not ELF)" +
                 (t.debug_files ? ", " + count(t.debug_files, "debug file") : "") + "\n");
    }

private:
    bool stats_;
    sink &out_;
};

} // namespace

std::unique_ptr<printer> make_text_printer(bool stats, sink &out)
{
    return std::make_unique<text_printer>(stats, out);
}

} // namespace elfhash::cli
