// SPDX-License-Identifier: MIT
#include "text_lines.hpp"

#include "demangle.hpp"
#include "escape.hpp"
#include "enum_words.hpp"
#include "labels.hpp"
#include "shown_names.hpp"
#include "table_formats.hpp"
#include "word_runs.hpp"

#include <algorithm>
#include <cstdio>

namespace elfhash::cli {

// Turns findings into the lines of the text report: symbols, summaries, fixes, lookups and the
// dump of a table. Small helpers name ELF fields; versioned_text joins a name to its version,
// symbol_text demangles ahead of it, and the line builders use both. The builders return strings,
// while dump_lines writes to a line_batch that its caller must finish with done(). File names are
// escaped here, but table labels go in as given, so they must arrive printable. Lines that share a
// shown_before must be built in the order they are printed.
std::string hex(std::uint64_t v, int digits)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%0*llx", digits, static_cast<unsigned long long>(v));
    return buf;
}

namespace {

// Pads on the left to line up columns. A number wider than the column is kept whole and pushes the
// rest of its row to the right.
std::string right(std::uint64_t v, std::size_t width)
{
    std::string s = str(v);
    return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

} // namespace

std::string binding_name(unsigned b)
{
    switch (b) {
    case 0: return "LOCAL";
    case 1: return "GLOBAL";
    case 2: return "WEAK";
    case 10: return "UNIQUE";
    default: return "binding " + str(b);
    }
}

std::string type_name(unsigned t)
{
    switch (t) {
    case 0: return "NOTYPE";
    case 1: return "OBJECT";
    case 2: return "FUNC";
    case 3: return "SECTION";
    case 4: return "FILE";
    case 5: return "COMMON";
    case 6: return "TLS";
    case 10: return "IFUNC";
    default: return "type " + str(t);
    }
}

// The mask keeps the index inside the four names whatever the other bits hold: 6 gives 6 & 3 = 2,
// "HIDDEN".
std::string visibility_name(unsigned v)
{
    static const char *const names[] = {"DEFAULT", "INTERNAL", "HIDDEN", "PROTECTED"};
    return names[v & 3u];
}

// The reserved indexes are words, not places in the section table. For shn_xindex the real index
// is kept in another section, and it is not looked up here.
std::string section_of(std::uint32_t shndx)
{
    switch (shndx) {
    case 0: return "undefined";
    case 0xfff1: return "absolute";
    case 0xfff2: return "common";
    case shn_xindex: return "section in SHT_SYMTAB_SHNDX";
    default: return "section " + str(shndx);
    }
}

namespace {

// What follows a name cut at name_print_limit.
std::string cut_length(std::size_t length)
{
    return "... (" + str(length) + " bytes)";
}

} // namespace

// Puts the quotes around the bytes shown and leaves the cut notes outside, so that a note cannot
// be read as part of a name. An uncut pair gives "memcpy@@GLIBC_2.14"; a cut version gives
// "memcpy@@GLI"... with its note after the quote. When the name itself is cut, the quote closes
// there and the marker and version follow the note unquoted. closed records that the closing quote
// has been written, so it is written once.
std::string versioned_text(const shown_bytes &name, std::string_view marker,
                           const shown_bytes &version, bool quoted)
{
    const char *quote = quoted ? "\"" : "";
    std::string out = quote + printable(name.part());
    bool closed = name.cut();
    if (closed)
        out += quote + cut_note(name);
    if (!marker.empty()) {
        out += printable(marker) + printable(version.part());
        if (version.cut()) {
            out += (closed ? "" : quote) + cut_note(version, "version of ");
            closed = true;
        }
    }
    return closed ? out : out + quote;
}

// The limits apply to the text that is printed, so a demangled name is measured again instead of
// keeping the cut of its mangled form. Whether it is a repeat still comes from the mangled bytes,
// which are what shown_before tracks.
std::string symbol_text(const shown_bytes &name, std::string_view marker,
                        const shown_bytes &version, bool quoted)
{
    if (demangling()) {
        if (const std::optional<std::string> d = demangled(name.whole)) {
            // A view into d, so the line has to be built before d goes out of scope. A repeated
            // name whose demangled form fits the short limit is shown whole, without a note.
            const shown_bytes as = name.repeated
                ? shown_bytes{*d, printable_prefix(*d, repeat_print_limit), true}
                : shown(*d);
            return versioned_text(as, marker, version, quoted);
        }
    }
    return versioned_text(name, marker, version, quoted);
}

// Uses shown() without a shown_before, so the name is never shortened as a repeat.
std::string quoted_name(std::string_view name)
{
    return versioned_text(shown(name), {}, {}, true);
}

// name may be just the start of the whole name, whose size is length. The cut is therefore judged
// by length: 4096 plain letters handed over from a name of 5000 are all printed, and still get
// "... (5000 bytes)".
std::string hash_line(std::uint32_t hash, hash_function f, std::string_view name,
                      std::size_t length)
{
    const std::size_t shown = printable_prefix(name, name_print_limit);
    std::string line = hex(hash, hash_digits(f)) + "  " + printable(name.substr(0, shown));
    return length > shown ? line + cut_length(length) : line;
}

// The plural is a bare "s", so the noun must be one that takes it.
std::string count(std::uint64_t n, const char *noun)
{
    return str(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string summary_line(std::string_view file, std::string_view table, const table_report &r,
                         std::string_view counted)
{
    std::string verdict =
        r.unreachable.empty() ? "sound" : str(r.unreachable.size()) + " unreachable";
    return printable(file) + ": " + std::string(table) + ": " + count(r.symbols_checked, "symbol") +
           " checked" + (counted.empty() ? "" : " (" + std::string(counted) + ")") + ", " +
           count(r.buckets, "bucket") + ", longest chain " +
           str(r.longest_chain) + ": " + verdict;
}

namespace {

// "1 symbol", "2 symbols"
std::string counted(std::uint64_t n, const char *noun)
{
    return str(n) + " " + noun + (n == 1 ? "" : "s");
}

} // namespace

std::string fix_line(std::string_view file, std::string_view table, const table_fix &f,
                     bool dry_run)
{
    std::string line = printable(file) + ": " + std::string(table) + ": ";
    if (f.what == table_fix::outcome::already_sound)
        return line + "sound, unchanged";
    // Counts the unreachable symbols from before the fix. With 3 of them and 2 made reachable, the
    // line goes on to say that 1 is still unreachable.
    line += str(f.before.unreachable.size()) + " unreachable: ";
    switch (f.what) {
    case table_fix::outcome::fixed:
        line += std::string(dry_run ? "would be fixed" : "fixed") + ", " +
                counted(f.made_reachable, "symbol") + " made reachable, ";
        if (f.still_unreachable != 0)
            line += str(f.still_unreachable) + " still unreachable, ";
        return line + counted(f.bytes_changed, "byte") + " changed";
    case table_fix::outcome::refused:
        // A refused fix must carry its refusal, which is dereferenced without a test.
        return line + "cannot be fixed in place: " + refusal_text(*f.refusal) + "; unchanged";
    case table_fix::outcome::left_alone:
    // Returned above already; named here so that the switch covers this outcome too.
    case table_fix::outcome::already_sound:
        break;
    }
    return line + "left alone";
}

// before is shared by the lines of one report: a long version printed whole for one symbol is cut
// short for the next symbol that has it.
std::string unreachable_line(const unreachable_symbol &s, hash_function f, shown_before &before)
{
    const shown_names n = shown_names_of(s.name, s.version, s.defined, before);
    return "  unreachable: symbol " + str(s.index) + " " +
           symbol_text(n.name, n.marker, n.version, true) + " (hash " +
           hex(s.hash, hash_digits(f)) +
           ", bucket " + str(s.bucket) + "): " + miss_text(s);
}

std::string lookup_line(std::string_view file, std::string_view table, std::string_view name,
                        const name_walk &w, hash_function f)
{
    return printable(file) + ": " + std::string(table) + ": " + quoted_name(name) + ": hash " +
           hex(w.hash, hash_digits(f)) + ", bucket " + str(w.bucket) + ", " + str(w.compared) +
           " compared";
}

namespace {

// Keeps no record of what was printed, so each symbol in a lookup line has its name and version
// cut at the full limit alone.
std::string shown_name(const shown_symbol &s)
{
    const std::string_view marker = version_marker(s.name, s.version, s.fields.shndx != 0);
    return symbol_text(shown(s.name), marker, shown(s.version.name), false);
}

// "symbol 2727 memcpy@@GLIBC_2.14 (value 0x..., size 32, GLOBAL IFUNC, section 16)"
std::string describe(const shown_symbol &s)
{
    return symbol_description(s.index, s.fields, shown_name(s));
}

// "symbol 2725 memcpy@GLIBC_2.2.5: hidden version"
std::string passed(const passed_symbol &s)
{
    return "symbol " + str(s.symbol.index) + " " + shown_name(s.symbol) + ": " +
           pass_reason(s.why, s.symbol.fields, s.symbol.version);
}

// What a lookup line keeps free after its lists, for the counts of what
// they left out ("; and 499805 more passed over") and the symbol table that
// names the other list.
constexpr std::size_t lookup_line_tail = 256;

// Appends as many of the symbols' descriptions as the line has room for,
// each after its separator; returns how many.
std::size_t list(std::string &line, const std::vector<passed_symbol> &symbols,
                 const char *first, const char *then)
{
    std::size_t n = 0;
    for (const passed_symbol &s : symbols) {
        std::string entry = (n == 0 ? first : then) + passed(s);
        // The entry is measured before it is added, and the first that does not fit ends the list,
        // even if a later one is shorter. What is listed is thus the front of the vector, and the
        // count returned is enough to tell what was left out.
        if (line.size() + entry.size() + lookup_line_tail > lookup_line_limit)
            break;
        line += entry;
        ++n;
    }
    return n;
}

} // namespace

// Writes the walk, its result, the symbols passed over and then those elsewhere in the symbol
// table, and returns with the line how many of each list it holds. Both lists draw on the same
// room, so a long first list can leave the second with nothing but its count.
lookup_text lookup_report_line(std::string_view file, std::string_view table,
                               const lookup_report &l)
{
    const table_lookup &r = l.result;
    lookup_text t;
    std::string &line = t.line;
    line = lookup_line(file, table, l.asked.text, r.walk, r.function) + ": ";
    if (r.found) {
        line += "found " + describe(*r.found);
    } else {
        line += r.walk.filtered ? "not found: the Bloom filter rules it out" : "not found";
        if (r.defined)
            line += ", but its symbol table (" + place(r.symbol_table) + ") defines it: " +
                    describe(*r.defined);
    }
    t.passed_listed = list(line, r.passed, "; passed over ", "; passed over ");
    // Adds the symbols held but not listed to those that were only counted. With 10 held, 6 listed
    // and passed_more at 5, it is 10 - 6 + 5 = 9, "and 9 more passed over"; with none listed, the
    // line gives all 15 instead.
    if (std::size_t more = r.passed.size() - t.passed_listed + r.passed_more)
        line += t.passed_listed ? "; and " + str(more) + " more passed over"
                                : "; passed over " + str(more) + " symbols of the name";
    // A count alone is enough to open this part, even if no symbol is held to describe.
    if (!r.elsewhere.empty() || r.elsewhere_more) {
        line += "; its symbol table (" + place(r.symbol_table) + ") has";
        t.elsewhere_listed = list(line, r.elsewhere, " ", ", ");
        if (std::size_t more = r.elsewhere.size() - t.elsewhere_listed + r.elsewhere_more)
            line += t.elsewhere_listed ? ", and " + str(more) + " more"
                                       : " " + str(more) + " symbols of the name";
    }
    return t;
}

// chain_lengths is indexed by length and holds the number of buckets with that length. Bars are
// scaled to the most common length: with most at 1000, 500 buckets get 500 * 40 / 1000 = 20 marks,
// and 10 buckets, which would round down to 0, get 1. The division is reached only for a nonzero
// n, when most cannot be zero.
std::string chain_chart(const table_report &r)
{
    constexpr std::uint64_t bar_width = 40;
    std::uint64_t most = 0;
    for (std::uint64_t n : r.chain_lengths)
        most = std::max(most, n);
    std::string out = "  chain length   buckets\n";
    for (std::size_t len = 0; len < r.chain_lengths.size(); ++len) {
        std::uint64_t n = r.chain_lengths[len];
        // Every length that occurs gets at least one mark.
        std::uint64_t marks = n == 0 ? 0 : std::max<std::uint64_t>(1, n * bar_width / most);
        out += right(len, 14) + right(n, 10) +
               (marks ? "  " + std::string(static_cast<std::size_t>(marks), '#') : "") + "\n";
    }
    return out;
}

namespace {

// One decimal, as readelf --histogram gives shares.
std::string percent(std::uint64_t part, std::uint64_t whole)
{
    char buf[32];
    // An empty whole gives 0.0% rather than a division by zero. The width of 5 lines up " 50.0%"
    // with "100.0%".
    std::snprintf(buf, sizeof buf, "%5.1f%%",
                  whole == 0 ? 0.0
                             : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return buf;
}

// Receives a table's contents piece by piece and writes them as lines. Words wait in runs_ to be
// joined into rows, while entries go straight to lines_, so the pending run has to be flushed
// before anything else is written or the rows would come out of order.
class text_contents final : public table_contents {
public:
    // The callback holds this and reads the format fields when a run is written, so the object
    // must not be copied or moved. The range printed is inclusive: 8 words from index 8 give
    // "8..15:", and a run must have at least one word.
    text_contents(const symbol_table &symbols, line_batch &lines)
        : symbols_(symbols), lines_(lines),
          runs_(8, [this](word_array a, std::uint64_t first,
                          const std::vector<std::uint64_t> &words) {
              std::string text = "  " + std::string(words_of(a).name) + " " + str(first) + ".." +
                                 str(first + words.size() - 1) + ":";
              for (std::uint64_t w : words)
                  text += " " + shown_word(a, w);
              lines_.line(text);
          })
    {
    }

    // Has to come before the words and entries, as it sets how they are printed.
    void header(const table_header &h) override
    {
        format_ = h.format;
        positions_ = format_row(h.format).positions;
        entry_ = entry_word(h.format);
        if (h.format == hash_format::sysv) {
            lines_.line("  nbucket " + str(h.nbuckets) + ", nchain " + str(h.nchain));
            return;
        }
        // Two hex digits for each byte: 8-byte Bloom words take 16 digits, 4-byte words 8. A SysV
        // table has no Bloom filter and has returned by now.
        bloom_digits_ = static_cast<int>(2 * h.bloom_word_size);
        lines_.line("  nbuckets " + str(h.nbuckets) + ", symoffset " + str(h.symoffset) +
                    ", bloom_size " + str(h.bloom_size) + ", bloom_shift " + str(h.bloom_shift) +
                    ", " + count(h.chain_words, "chain word"));
    }
    void word(word_array a, std::uint64_t index, std::uint64_t value) override
    {
        runs_.add(a, index, value);
    }
    void entry(std::uint64_t bucket, std::size_t entry, std::size_t symbol) override
    {
        // Writes out the words still waiting, so that they stand above this entry.
        runs_.done();
        const entry_symbol e = entry_symbol_of(symbols_, symbol, before_);
        const shown_names &n = e.shown;
        const std::string name = symbol_text(n.name, n.marker, n.version, false);
        lines_.line("  bucket " + str(bucket) + ": " +
                    (positions_ ? std::string(entry_) + " " + str(entry) + ": " : "") +
                    symbol_description(symbol, e.fields, name));
    }
    void joins(std::uint64_t bucket, std::size_t entry) override
    {
        runs_.done();
        lines_.line("  bucket " + str(bucket) + ": then as an earlier bucket's walk, from " +
                    entry_ + " " + str(entry));
    }
    // Must be called after the last event, or a final run of words is lost.
    void done() { runs_.done(); }

private:
    std::string shown_word(word_array a, std::uint64_t w) const
    {
        if (a == word_array::bloom)
            return "0x" + hex(w, bloom_digits_);
        // Outside SysV the chain words hold hash bits, which read best in hex; SysV chains hold
        // symbol indexes and stay decimal, as buckets do.
        if (a == word_array::chains && format_ != hash_format::sysv)
            return hex(w, 8);
        return str(w);
    }

    const symbol_table &symbols_;
    line_batch &lines_;
    word_runs runs_;
    // One record for the whole dump, so a long name is shortened in later buckets too.
    shown_before before_;
    hash_format format_ = hash_format::sysv;
    bool positions_ = false;
    const char *entry_ = "symbol";
    int bloom_digits_ = 16;
};

} // namespace

// Writes the contents, then a histogram of the chain lengths. The totals need a pass of their own,
// since each row's shares are taken of them.
void dump_lines(const hash_table &t, const table_report &r, line_batch &lines)
{
    text_contents c(t.symbols(), lines);
    t.show_contents(c);
    c.done();
    std::uint64_t buckets = 0, entries = 0;
    for (std::size_t len = 0; len < r.chain_lengths.size(); ++len) {
        buckets += r.chain_lengths[len];
        // A bucket of length len holds len entries. For chain_lengths {1, 2, 1} there are 4
        // buckets and 0 + 2 + 2 = 4 entries.
        entries += len * r.chain_lengths[len];
    }
    lines.line("  chain length   buckets   of buckets   coverage");
    std::uint64_t covered = 0;
    for (std::size_t len = 0; len < r.chain_lengths.size(); ++len) {
        const std::uint64_t n = r.chain_lengths[len];
        // Coverage is cumulative: the share of entries in chains up to this length. For {1, 2, 1}
        // the rows read 0%, 50% and 100%.
        covered += len * n;
        lines.line(right(len, 14) + right(n, 10) + "       " + percent(n, buckets) + "     " +
                   percent(covered, entries));
    }
}

// The info byte packs the binding in its high four bits and the type in its low four: 0x12 gives
// "GLOBAL FUNC". The name is added as it stands, so callers pass it already escaped and cut.
std::string symbol_description(std::size_t index, const symbol &s, std::string_view name)
{
    return "symbol " + str(index) + " " + std::string(name) + " (value 0x" + hex(s.value, 1) +
           ", size " + str(s.size) +
           ", " + binding_name(s.info >> 4) + " " + type_name(s.info & 0xfu) + ", " +
           section_of(s.shndx) + ")";
}

} // namespace elfhash::cli
