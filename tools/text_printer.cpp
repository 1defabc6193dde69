// SPDX-License-Identifier: MIT
// The reports as lines of text: the tables' on standard output, errors and
// the summary on standard error.
#include "printer.hpp"
#include "report.hpp"

namespace elfcheck {

namespace {

// "symbol 2727 memcpy@@GLIBC_2.14 (value 0x..., size 32, GLOBAL IFUNC, section 16)"
std::string describe(const indexed_symbol &s)
{
    return symbol_description(s.index, s.fields, s.name);
}

// "symbol 2725 memcpy@GLIBC_2.2.5: hidden version"
std::string passed(const passed_symbol &s)
{
    return "symbol " + str(s.symbol.index) + " " + printable(s.symbol.name) + ": " +
           printable(s.reason);
}

// "1 table", "2 tables"
std::string count(std::size_t n, const char *noun)
{
    // The plural is a bare "s", so the noun must take one: 0 gives "0 tables", 1 gives "1 table".
    return str(n) + " " + noun + (n == 1 ? "" : "s");
}

// Each report is put together as one string and handed to the sink in a single call, so that its
// parts are never separate writes.
class text_printer final : public printer {
public:
    text_printer(bool stats, sink &out) : stats_(stats), out_(out) {}

    void table(std::string_view file, const table_id &table, const table_report &r) override
    {
        std::string text = summary_line(file, table.label, r) + "\n";
        for (const unreachable_symbol &s : r.unreachable)
            text += unreachable_line(s) + "\n";
        // No newline is added after the chart, unlike the lines above: chain_chart has to end its
        // own.
        if (stats_)
            text += chain_chart(r);
        out_.out(text);
    }

    void lookup(std::string_view file, const table_id &table, const lookup_report &r) override
    {
        std::string outcome;
        // The symbol table's own definition is told only on a miss, to set a name the table fails
        // to reach apart from one that is not defined at all.
        if (r.found) {
            outcome = "found " + describe(*r.found);
        } else {
            outcome = r.search.filtered ? "not found: the Bloom filter rules it out" : "not found";
            if (r.defined)
                outcome += ", but its symbol table (" + r.symbol_table + ") defines it: " +
                           describe(*r.defined);
        }
        // The symbols passed over are listed after a hit as well as after a miss, each behind its
        // own semicolon.
        for (const passed_symbol &s : r.passed)
            outcome += "; passed over " + passed(s);
        if (!r.elsewhere.empty()) {
            outcome += "; its symbol table (" + r.symbol_table + ") has";
            // The first entry is known by its address, so the loop must bind by reference: a copy
            // would never compare equal, and the list would open with a comma.
            for (const passed_symbol &s : r.elsewhere)
                outcome += (&s == &r.elsewhere.front() ? " " : ", ") + passed(s);
        }
        out_.out(lookup_line(file, table.label, r.name, r.search) + ": " + outcome + "\n");
    }

    void disagreement(std::string_view file, std::string_view what) override
    {
        out_.out(printable(file) + ": the section headers disagree with the dynamic segment: " +
                 std::string(what) + "\n");
    }

    void no_table(std::string_view file) override
    {
        out_.out(printable(file) + ": no hash table\n");
    }

    void error(std::string_view file, std::string_view message) override
    {
        // Messages name standard input as such; output lines name it "-".
        std::string_view label = file == "-" ? "standard input" : file;
        out_.err("elfhash: " + printable(label) + ": " + std::string(message) + "\n");
    }

    void summary(const run_totals &t) override
    {
        // A lookup run counts names found and missed, a check run sound and unsound tables.
        // Disagreements appear only when there are some: 3 tables with 1 unsound and no
        // disagreement give "3 tables: 2 sound, 1 unsound".
        std::string verdicts = t.lookup
            ? count(t.tables, "table") + " searched: " + str(t.found) + " found, " + str(t.missed) + " missed"
            : count(t.tables, "table") + ": " + str(t.sound) + " sound, " + str(t.unsound) + " unsound" +
                  (t.disagreements ? ", " + count(t.disagreements, "disagreement") : "");
        out_.err("elfhash: " + count(t.files, "file") + ", " + verdicts + ", " +
                 count(t.unusable, "file") + " unusable, " + str(t.without_table) +
                 " without a hash table, " + str(t.skipped) + " skipped (not ELF)\n");
    }

private:
    bool stats_;
    // Held by reference and not owned: the sink must outlive the printer, including one that
    // make_text_printer returns.
    sink &out_;
};

} // namespace

std::unique_ptr<printer> make_text_printer(bool stats, sink &out)
{
    return std::make_unique<text_printer>(stats, out);
}

} // namespace elfcheck
