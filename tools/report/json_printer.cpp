// SPDX-License-Identifier: MIT
// The reports as JSON Lines on standard output, schema 3: a header object,
// one object per report and error, then the summary, so that a consumer
// reads one stream.  Names, versions and file names are strings of their
// text when their bytes are UTF-8, and carry the bytes in hex beside them
// when they are not; numbers are numbers.  elfhash(1) has the schema.
#include "demangle.hpp"
#include "enum_words.hpp"
#include "escape.hpp"
#include "labels.hpp"
#include "printer.hpp"
#include "shown_bytes.hpp"
#include "shown_names.hpp"
#include "table_formats.hpp"
#include "text_lines.hpp"
#include "word_runs.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>

namespace elfhash::cli {

namespace {

// Turns each report into whole JSON objects, one to a line, built member by member in an `object`
// and handed to the sink directly or through a line_batch. The free functions make the JSON of
// parts such as regions, tables and symbols, which larger objects embed as it stands. In
// json_printer, event() starts an object about a file and first lets out the file's own object,
// held back until then; table_ref() writes a table in full once and by its number afterwards.
// json_contents makes the lines of a dump while the table walks itself. The record of tables
// already written is not cleared here, so a printer serves the tables of one file.
constexpr int schema = 3;

// A JSON object, its members added in order.
class object {
public:
    // For text: json_string() turns bytes that are not UTF-8 into U+FFFD, which cannot be undone,
    // so bytes a consumer may need back go through bytes() instead.
    object &string(const char *key, std::string_view value)
    {
        return json(key, json_string(value));
    }
    object &number(const char *key, std::uint64_t value) { return json(key, str(value)); }
    object &boolean(const char *key, bool value) { return json(key, value ? "true" : "false"); }
    // Appends both key and value as they are: the key must need no escaping and the value must
    // already be valid JSON. An empty text_ marks the first member, so number("a", 1) and then
    // boolean("b", true) leave {"a":1,"b":true in text_, without the closing brace, which text()
    // adds. Keys are not checked for duplicates.
    object &json(const char *key, std::string_view value)
    {
        text_ += text_.empty() ? "{\"" : ",\"";
        text_ += key;
        text_ += "\":";
        text_ += value;
        return *this;
    }
    // Bytes from a file or the command line: "KEY" is their text, and
    // where they are not UTF-8, "KEY_hex" their bytes.
    object &bytes(const char *key, std::string_view value)
    {
        // The text comes first even where it is lossy: a name of the two bytes 61 ff gives KEY as
        // "a" and U+FFFD, and KEY_hex as "61ff".
        string(key, value);
        if (!valid_utf8(value))
            string((std::string(key) + "_hex").c_str(), hex_bytes(value));
        return *this;
    }
    // Bytes of a file as the text shows them: "KEY" what it shows,
    // "KEY_length" their whole length, and "KEY_repeated" if cut short as
    // printed before.
    object &shown(const char *key, const shown_bytes &b)
    {
        // KEY_hex, where bytes() adds it, covers the part shown and not the whole. The length
        // counts the whole value's bytes before any escaping, so a consumer sees a cut where it
        // exceeds the bytes given.
        bytes(key, b.part());
        number((std::string(key) + "_length").c_str(), b.whole.size());
        return b.repeated ? boolean((std::string(key) + "_repeated").c_str(), true) : *this;
    }
    // A symbol's name as shown() has it, and with -C, where it demangles,
    // "demangled" too, cut as the text cuts it.
    object &symbol_name(const shown_bytes &name)
    {
        shown("name", name);
        if (demangling()) {
            // A name that does not demangle gets no "demangled" member. One marked as repeated has
            // its demangled form cut to the repeat limit too, or the long form would come back
            // through this member. The free function is called as cli::shown because the member
            // shown() hides it here.
            if (const std::optional<std::string> d = demangled(name.whole))
                shown("demangled", name.repeated
                          ? shown_bytes{*d, printable_prefix(*d, repeat_print_limit), true}
                          : cli::shown(*d));
        }
        return *this;
    }
    // A symbol's version, if it has one, the version's name shown as
    // `name` has it.
    object &version(const symbol_version &v, const shown_bytes &name)
    {
        // Adds nothing for an unnamed version, so a missing "version" key is how a consumer tells
        // that a symbol has none.
        if (!v.named())
            return *this;
        shown("version", name);
        boolean("version_hidden", v.hidden());
        // A needed version comes from another file, so that file's name goes with it; it is cut by
        // itself, whatever `name` was cut to.
        if (v.kind == version_kind::need)
            shown("version_file", cli::shown(v.file));
        return *this;
    }
    object &version(const symbol_version &v) { return version(v, cli::shown(v.name)); }
    // Closes a copy and leaves text_ open, so members can still be added after a call. An object
    // with no members has no opening brace in text_ yet, hence the separate "{}".
    std::string text() const { return text_.empty() ? "{}" : text_ + "}"; }

private:
    std::string text_;
};

// A copy of at most n items from the front; an n past the end gives them all, so a caller needs no
// check of its own.
template <class T>
std::vector<T> first(const std::vector<T> &items, std::size_t n)
{
    return {items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min(n, items.size()))};
}

// The opening bracket is one character, so a longer `out` means that an item precedes and a comma
// is due: 3 and 5 give [3,5], and no items give []. `to_json` must return a std::string, since the
// separator before it is a plain pointer that cannot be joined to another.
template <class T, class F>
std::string array(const std::vector<T> &items, F to_json)
{
    std::string out = "[";
    for (const T &item : items)
        out += (out.size() > 1 ? "," : "") + to_json(item);
    return out + "]";
}

// A dry run changes just the word for `fixed`, which becomes "would_fix"; the other outcomes read
// the same whether or not the file is written. The "?" is reached by a value that has no case
// above.
const char *outcome_id(table_fix::outcome o, bool dry_run)
{
    switch (o) {
    case table_fix::outcome::already_sound: return "sound";
    case table_fix::outcome::fixed: return dry_run ? "would_fix" : "fixed";
    case table_fix::outcome::refused: return "refused";
    case table_fix::outcome::left_alone: return "left_alone";
    }
    return "?";
}

// Which members follow "reason" and "symbol" is decided by the reason's row in the words table: a
// null `limit` means there is no such number, and `run` says whether bucket and run_end mean
// anything. A new reason therefore needs its row filled in and no change here.
std::string refusal_json(const rebuild_refusal &r)
{
    const refusal_words &w = words_of(r.why);
    object o;
    o.string("reason", w.id).number("symbol", r.symbol);
    if (w.limit)
        o.number(w.limit, r.limit);
    if (w.run)
        o.number("bucket", r.bucket).number("run_end", r.run_end);
    return o.string("message", w.text(r)).text();
}

// "place" tells a consumer which other members to expect. A hash table's section has the same
// place as any other section and is told apart by its "table" member. For a dynamic array, the
// region's index is the segment's number and is given as "segment", not "index".
std::string region_json(const region &r)
{
    object o;
    switch (r.what) {
    case region::kind::none: o.string("place", "file"); break;
    case region::kind::section: o.string("place", "section").number("index", r.index); break;
    case region::kind::table_section:
        o.string("place", "section")
            .number("index", r.index)
            .string("table", words_of(r.format).id);
        break;
    case region::kind::segment: o.string("place", "segment").number("index", r.index); break;
    case region::kind::dynamic_array:
        o.string("place", "dynamic_segment")
            .number("segment", r.index)
            .number("address", r.address);
        break;
    case region::kind::dynamic_entry:
        o.string("place", "dynamic_entry")
            .string("tag", dt_name(r.tag))
            .number("address", r.address);
        break;
    }
    return o.text();
}

// A section, its name as shown, cut as the text cuts it: "name_length"
// only when cut, and "name_repeated" when cut short as given before.
std::string section_json(const section_ref &s, const shown_bytes &name)
{
    object o;
    o.number("index", s.index);
    if (!s.name.empty()) {
        o.bytes("name", name.part());
        if (name.cut())
            o.number("name_length", s.name.size());
        if (name.repeated)
            o.boolean("name_repeated", true);
    }
    return o.text();
}

// For a section named by itself: the name is cut with no regard to names given earlier, so
// "name_repeated" depends on this one name alone.
std::string section_json(const section_ref &s)
{
    return section_json(s, shown(s.name));
}

std::string count_json(const symbol_count &c)
{
    return object()
        .number("entries", c.entries)
        .string("basis", words_of(c.how).id)
        .json("by", region_json(c.by))
        .text();
}

// A table may be known by its section, by its dynamic entry or by both, and each is given where it
// is there. `section_name` is read only if the table has a section, so a caller may pass an empty
// one otherwise.
std::string table_json(const table_id &t, const shown_bytes &section_name)
{
    object o;
    o.string("format", words_of(t.format).id);
    if (t.section)
        o.json("section", section_json(*t.section, section_name));
    if (t.dynamic)
        o.json("dynamic", object()
                              .string("tag", dt_name(t.dynamic->tag))
                              .number("address", t.dynamic->address)
                              .text());
    o.boolean("loaders_use", t.loaders_use).boolean("glibc_searches", t.glibc_searches);
    if (t.counted)
        o.json("symbol_count", count_json(*t.counted));
    return o.text();
}

// A symbol, its name and version shown as given.
std::string symbol_json(std::size_t index, const symbol &fields, const shown_bytes &name,
                        const symbol_version &v, const shown_bytes &version)
{
    return object()
        .number("index", index)
        .symbol_name(name)
        .version(v, version)
        .number("value", fields.value)
        .number("size", fields.size)
        .string("binding", binding_name(fields.binding()))
        .string("type", type_name(fields.type()))
        .string("visibility", visibility_name(fields.visibility()))
        .number("shndx", fields.shndx)
        .text();
}

// For a symbol that stands alone, as in a lookup: its name and version are cut without a record of
// earlier ones. Lists of symbols use the longer overload with names that a shown_before has gone
// over.
std::string symbol_json(const shown_symbol &s)
{
    return symbol_json(s.index, s.fields, shown(s.name), s.version, shown(s.version.name));
}

// "default_only" says something about the version asked for, so it is left out along with an empty
// version.
std::string query_json(const asked_name &name)
{
    object query;
    query.bytes("name", name.parsed.name);
    if (!name.parsed.version.empty())
        query.bytes("version", name.parsed.version)
            .boolean("default_only", name.parsed.default_only);
    return query.text();
}

// The stored hash is given just for the verdict that blames it; for other verdicts the reason's id
// says enough.
std::string passed_json(const passed_symbol &s)
{
    object o;
    o.json("symbol", symbol_json(s.symbol)).string("reason", words_of(s.why).id);
    if (s.why == version_verdict::wrong_version_hash)
        o.number("version_hash", s.symbol.version.hash);
    return o.text();
}

// The count is given for every kind under the key its row names, so each row must have a non-null
// `count`; the flags then pick which of the remaining fields hold something for this kind.
std::string oddity_json(const table_oddity &t)
{
    const oddity_words &w = words_of(t.what);
    object o;
    o.string("irregularity", w.id).number(w.count, t.count);
    if (w.bucket)
        o.number("bucket", t.bucket);
    if (w.symbol)
        o.number("symbol", t.symbol);
    if (w.other)
        o.number("other", t.other);
    if (w.symbols)
        o.number("symbols", t.symbols);
    return o.text();
}

// The first place a message names, as its "where".
void where_of(object &o, const std::vector<elf_error::part> &message)
{
    // Stops at the first part with a place, since a second "where" would be a duplicate key in the
    // same object. A message that names no place leaves the object as it was.
    for (const elf_error::part &p : message) {
        if (p.place) {
            o.json("where", region_json(*p.place));
            return;
        }
    }
}

// The names llvm-readelf gives the machines of e_machine, for those the
// command knows; others have the number alone.
const char *machine_id(std::uint32_t m)
{
    // Two values map to "alpha", so the name does not lead back to the number; file() writes the
    // number in any case and adds the name when this is not null.
    switch (m) {
    case 2: return "sparc";
    case 3: return "i386";
    case 8: return "mips";
    case 20: return "powerpc";
    case 21: return "powerpc64";
    case 22: return "s390x";
    case 40: return "arm";
    case 41: case 0x9026: return "alpha";
    case 43: return "sparcv9";
    case 62: return "x86_64";
    case 183: return "aarch64";
    case 243: return "riscv";
    case 258: return "loongarch";
    }
    return nullptr;
}

std::string numbers(const std::vector<std::uint64_t> &values)
{
    return array(values, [](std::uint64_t n) { return str(n); });
}

// A dump's objects: each starts as `start` makes it (its type, file and
// table), its words 256 to an object, each bucket's entry an object.
class json_contents final : public table_contents {
public:
    using starter = std::function<object(const char *type)>;
    // The callback given to runs_ captures `this` and uses lines_ and start_. It relies on runs_
    // being declared after them, and on this object staying where it was built: a copy or a move
    // would leave the callback with the old address.
    json_contents(const symbol_table &symbols, line_batch &lines, starter start)
        : symbols_(symbols), lines_(lines), start_(std::move(start)),
          runs_(256, [this](word_array a, std::uint64_t first,
                            const std::vector<std::uint64_t> &words) {
              lines_.line(start_("table_words")
                              .string("array", words_of(a).name)
                              .number("first", first)
                              .json("words", numbers(words))
                              .text());
          })
    {
    }

    // Has to come before the entries: it sets positions_ and entry_, which entry() reads to choose
    // its members. The two formats give their sizes under different keys, nbucket and nchain for
    // SysV and nbuckets and the Bloom filter's fields for GNU, while chain_words is common to
    // both.
    void header(const table_header &h) override
    {
        positions_ = format_row(h.format).positions;
        entry_ = entry_word(h.format);
        object o = start_("table_header");
        if (h.format == hash_format::sysv)
            o.number("nbucket", h.nbuckets).number("nchain", h.nchain);
        else
            o.number("nbuckets", h.nbuckets)
                .number("symoffset", h.symoffset)
                .number("bloom_size", h.bloom_size)
                .number("bloom_shift", h.bloom_shift)
                .number("bloom_word_size", h.bloom_word_size);
        lines_.line(o.number("chain_words", h.chain_words).text());
    }
    void word(word_array a, std::uint64_t index, std::uint64_t value) override
    {
        runs_.add(a, index, value);
    }
    void entry(std::uint64_t bucket, std::size_t entry, std::size_t symbol) override
    {
        // Ends the run of words gathered so far, so that its object goes out before this entry's
        // and the lines keep the order of the walk. joins() does the same for the same reason.
        runs_.done();
        // before_ lasts for the whole dump, so a long name met again under a later bucket can be
        // cut short as already printed.
        const entry_symbol e = entry_symbol_of(symbols_, symbol, before_);
        object o = start_("bucket_entry");
        o.number("bucket", bucket);
        // Where entries are not positions, the number is left out and the symbol object's "index"
        // identifies the entry.
        if (positions_)
            o.number(entry_, entry);
        const std::string s =
            symbol_json(symbol, e.fields, e.shown.name, e.version, e.shown.version);
        lines_.line(o.json("symbol", s).text());
    }
    void joins(std::uint64_t bucket, std::size_t entry) override
    {
        runs_.done();
        lines_.line(start_("bucket_join").number("bucket", bucket).number("entry", entry).text());
    }
    // To be called once the walk is over, for the words that no later entry pushed out; contents()
    // does so before it writes anything else to the same batch.
    void done() { runs_.done(); }

private:
    const symbol_table &symbols_;
    line_batch &lines_;
    starter start_;
    word_runs runs_;
    shown_before before_;
    bool positions_ = false;
    const char *entry_ = "symbol";
};

class json_printer final : public printer {
public:
    json_printer(bool stats, sink &out) : stats_(stats), out_(out) {}

    // Built from a bare object and not from event(), because the header belongs to no file and
    // must not let out a file's pending object.
    void start(run_mode mode) override
    {
        line(object()
                 .string("type", "header")
                 .number("schema", schema)
                 .string("version", ELFHASH_VERSION_STRING)
                 .string("mode", words_of(mode).id));
    }

    // Given before the file's first object, if it has any.
    void file(std::string_view file, std::string_view names, const file_summary &s) override
    {
        object o = event("file", file);
        if (!names.empty())
            o.bytes("names", names);
        o.string("class", s.is64 ? "ELF64" : "ELF32")
            .string("byte_order", s.big_endian ? "big" : "little")
            .number("machine", s.machine);
        if (const char *name = machine_id(s.machine))
            o.string("machine_name", name);
        if (s.soname)
            o.bytes("soname", *s.soname);
        // Held back, not printed: event() puts it out ahead of the file's next object. If no such
        // object follows, the line is not written; summary() does not release it.
        pending_file_ = o.text();
    }

    void skipped(std::string_view file, skip_reason why) override
    {
        line(event("skipped", file).string("reason", words_of(why).id));
    }

    void table(std::string_view file, const table_id &table, const table_report &r) override
    {
        line_batch lines(out_);
        object o = event("table", file);
        // A table's first mention carries its full description, later ones the number alone. The
        // verdict rests on unreachable symbols only, so a table can be "sound" and still list
        // irregularities.
        table_ref(o, table)
            .number("symbols_checked", r.symbols_checked)
            .number("buckets", r.buckets)
            .number("longest_chain", r.longest_chain)
            .string("verdict", r.unreachable.empty() ? "sound" : "unsound")
            .number("unreachable", r.unreachable.size());
        // Indexed by chain length, each item counting the buckets of that length: 2,3,1 means two
        // empty buckets, three with one entry and one with two.
        if (stats_)
            o.json("chain_lengths", array(r.chain_lengths, [](std::uint64_t n) { return str(n); }));
        if (!r.oddities.empty())
            o.json("irregular", array(r.oddities, oddity_json));
        lines.line(o.text());
        // Its symbols' objects name the table by its id.
        unreachable_lines(lines, file, table, r);
        lines.done();
    }

    void unwalkable(std::string_view file, const unwalkable_table &t) override
    {
        object o = event("unwalkable", file);
        table_ref(o, t.id).string("message", message_text(t.why));
        where_of(o, t.why);
        line(o);
    }

    void lookup(std::string_view file, const table_id &table, const lookup_report &l) override
    {
        const table_lookup &r = l.result;
        // The symbols the text's line lists, and how many more there are,
        // by the text's label, its section's name shown as the text shows it.
        const shown_bytes section = section_name(table, sections_);
        // Makes the text's own line to learn how many symbols it lists, so that both outputs stop
        // at the same one. `section` is worked out once and passed on to table_ref(), because
        // asking sections_ again could take the name for one already given and cut it short.
        const lookup_text listed = lookup_report_line(file, table_label(table, section), l);
        object o = event("lookup", file);
        table_ref(o, table, section)
            .json("query", query_json(l.asked))
            .number("hash", r.walk.hash)
            .number("bucket", r.walk.bucket)
            .number("compared", r.walk.compared)
            .boolean("found", r.found.has_value())
            .boolean("bloom_filtered", r.walk.filtered);
        if (r.found)
            o.json("symbol", symbol_json(*r.found));
        if (r.defined)
            o.json("defined", object()
                                  .json("symbol_table", region_json(r.symbol_table))
                                  .json("symbol", symbol_json(*r.defined))
                                  .text());
        if (!r.passed.empty())
            o.json("passed_over", array(first(r.passed, listed.passed_listed), passed_json));
        // What is left out is the kept symbols beyond those listed, plus those counted but not
        // kept: 10 kept, 4 listed and 3 more give 10 - 4 + 3 = 9. The numbers are unsigned, so the
        // sum relies on no more being listed than were kept.
        if (std::size_t more = r.passed.size() - listed.passed_listed + r.passed_more)
            o.number("passed_over_more", more);
        // A count without kept symbols is enough for this object; "symbols" is then an empty array
        // and "more" holds the number.
        if (!r.elsewhere.empty() || r.elsewhere_more) {
            object elsewhere;
            elsewhere.json("symbol_table", region_json(r.symbol_table))
                .json("symbols", array(first(r.elsewhere, listed.elsewhere_listed), passed_json));
            if (std::size_t more = r.elsewhere.size() - listed.elsewhere_listed + r.elsewhere_more)
                elsewhere.number("more", more);
            o.json("elsewhere", elsewhere.text());
        }
        line(o);
    }

    void contents(std::string_view file, const table_id &table, const hash_table &t,
                  const table_report &r) override
    {
        line_batch lines(out_);
        // The dump's lines carry the table's number without its description, as table_ref() is not
        // used here; a consumer finds the table in an earlier object that described it.
        auto start = [&](const char *type) {
            object o = event(type, file);
            o.number("table_id", table.number);
            return o;
        };
        json_contents c(t.symbols(), lines, start);
        t.show_contents(c);
        // Finishes the dump's last words before the chain lengths join the same batch, so the two
        // stay in order.
        c.done();
        // Reuses the grouping of words for the chain lengths: the index is a length and the value
        // its number of buckets. With 300 lengths, one object starts at 0 with 256 counts and the
        // next at 256 with 44.
        word_runs lengths(256, [&](word_array, std::uint64_t first,
                                   const std::vector<std::uint64_t> &n) {
            lines.line(
                start("chain_lengths").number("first", first).json("buckets", numbers(n)).text());
        });
        // The array passed is just a tag that add() requires; the callback ignores it.
        for (std::size_t len = 0; len < r.chain_lengths.size(); ++len)
            lengths.add(word_array::buckets, len, r.chain_lengths[len]);
        lengths.done();
        lines.done();
    }

    // The parameter is written with `struct` because this method has the type's name and hides it
    // within the class. The disagreement::role in the body still finds the type, as a name before
    // :: is not looked up among functions.
    void disagreement(std::string_view file, const struct disagreement &d) override
    {
        object o = event("disagreement", file);
        o.string("field", words_of(d.what).id)
            .string("role", words_of(d.of).id)
            .json("section", section_json(d.section));
        // A disagreement about the table itself has no section that links to it, so the member is
        // left out instead of being given as 0.
        if (d.of != disagreement::role::table)
            o.number("linked_from", d.linked_from);
        o.number("section_value", d.section_value);
        // For a link there is no loader's number to compare with, so the section's value stands
        // alone.
        if (d.what != disagreement::field::link)
            o.number("loader_value", d.loader_value);
        line(o.json("loader", region_json(d.loader)).string("message", disagreement_text(d)));
    }

    void version_hash(std::string_view file, const wrong_version_hash &w) override
    {
        object o = event("version_hash", file);
        line(version_fields(o, w).string("message", version_hash_text(w)));
    }

    void version_fix(std::string_view file, const version_hash_fix &f, bool dry_run) override
    {
        object o = event("version_fix", file);
        // Shares version_fields() with version_hash(), so a wrong hash has the same members
        // whether it is reported or fixed.
        version_fields(o, f.wrong)
            .boolean("dry_run", dry_run)
            .boolean("still_wrong", f.still_wrong);
        if (!f.witness.empty())
            o.bytes("needed_file", f.witness);
        // The id is fixed by the reason; the detail can hold bytes from a file, so it goes through
        // bytes() and is left out when empty.
        if (f.refusal) {
            o.string("refusal", words_of(f.refusal->why).id);
            if (!f.refusal->detail.empty())
                o.bytes("refusal_detail", f.refusal->detail);
        }
        line(o.string("message", version_fix_text(f, dry_run)));
    }

    // The fields of a version whose hash is not its name's.
    static object &version_fields(object &o, const wrong_version_hash &w)
    {
        const version_record &r = w.record;
        o.string("version_kind", r.kind == version_kind::need ? "need" : "definition")
            .number("index", r.index)
            .shown("version", shown(r.name));
        if (r.kind == version_kind::need)
            o.shown("version_file", shown(r.file)).boolean("weak", w.weak());
        return o.number("hash", r.hash)
            .number("right", w.right)
            .json("where", region_json(r.table))
            .number("offset", r.offset);
    }

    void unneeded_file(std::string_view file, const version_record &r) override
    {
        object o = event("unneeded_file", file);
        line(o.shown("version_file", shown(r.file))
                 .json("where", region_json(r.table))
                 .number("offset", r.offset)
                 .string("message", unneeded_file_text(r)));
    }

    void unsearched(std::string_view file, const unsearched_symbols &u) override
    {
        object o = event("unsearched", file);
        // "entries" is the size of the symbol table, while "symbols" below is the number of
        // symbols reported, which is also the number of unsearched_symbol objects that follow.
        o.json("symbol_table", region_json(u.symbol_table)).number("entries", u.entries);
        if (u.counted)
            o.json("symbol_count", count_json(*u.counted));
        line_batch lines(out_);
        // Made once and embedded in every symbol's object, so that each line can be tied to its
        // symbol table without the line before it.
        const std::string where = region_json(u.symbol_table);
        lines.line(o.number("symbols", u.symbols.size()).text());
        // Each symbol an object of its own, after the symbol table's, its
        // name and version cut as the text cuts them.
        shown_before before;
        for (const unsearched_symbol &s : u.symbols) {
            const shown_names n = shown_names_of(s.name, s.version, s.defined, before);
            lines.line(event("unsearched_symbol", file)
                           .json("symbol_table", where)
                           .number("index", s.index)
                           .symbol_name(n.name)
                           .version(s.version, n.version)
                           .boolean("defined", s.defined)
                           .text());
        }
        lines.done();
    }

    void fix(std::string_view file, const table_id &table, const table_fix &f,
             bool dry_run) override
    {
        line_batch lines(out_);
        object o = event("fix", file);
        table_ref(o, table)
            .string("outcome", outcome_id(f.what, dry_run))
            .boolean("dry_run", dry_run)
            .number("unreachable", f.before.unreachable.size());
        // These counts are given for a dry run too, as its outcome is still `fixed`; they then say
        // what the fix would do.
        if (f.what == table_fix::outcome::fixed)
            o.number("made_reachable", f.made_reachable)
                .number("still_unreachable", f.still_unreachable)
                .number("bytes_changed", f.bytes_changed);
        if (f.refusal)
            o.json("refusal", refusal_json(*f.refusal));
        lines.line(o.text());
        unreachable_lines(lines, file, table, f.before);
        lines.done();
    }

    void no_table(std::string_view file) override { line(event("no_table", file)); }

    void debug_file(std::string_view file) override { line(event("debug_file", file)); }
    void archive(std::string_view file, const archive_contents &a) override
    {
        object o = event("archive", file);
        // A thin archive holds no members' contents, so "elf_members" is left out for it and not
        // given as 0.
        o.boolean("thin", a.thin).number("members", a.members);
        if (!a.thin)
            o.number("elf_members", a.elf_members);
        line(o);
    }
    void core_file(std::string_view file) override { line(event("core_file", file)); }

    void loader_searches(std::string_view file, const asked_name &name,
                         const table_id &table) override
    {
        object o = event("glibc_searches", file);
        o.json("query", query_json(name));
        // table_ref() comes last, so "table_id" and any full description follow the query.
        line(table_ref(o, table));
    }

    void error(std::string_view file, const file_error &e) override
    {
        object o = event("error", file);
        o.string("error_kind", words_of(e.what).id).string("message", message_text(e.message));
        where_of(o, e.message);
        line(o);
    }

    void warning(std::string_view file, const file_warning &w) override
    {
        object o = event("warning", file);
        // The consequence depends on the kind of warning alone and is joined to the message, so
        // "message" reads as one sentence.
        o.string("warning_kind", words_of(w.what).id)
            .string("message", message_text(w.message) + ": " + warning_consequence(w.what));
        where_of(o, w.message);
        line(o);
    }

    // The name's bytes as far as the text shows them, and its whole length.
    void name(std::string_view part, std::size_t length, std::uint32_t hash,
              hash_function f) override
    {
        // `part` may be just the beginning of the name, so the length comes from the caller and
        // not from part.size(). A hashed name belongs to no file, hence no event().
        line(object()
                 .string("type", "name")
                 .bytes("name", cli::shown(part).part())
                 .number("name_length", length)
                 .string("function", words_of(f).id)
                 .number("hash", hash));
    }

    void summary(const run_totals &t) override
    {
        object o;
        o.string("type", "summary");
        // A run that hashes names has no files or tables to count, so its summary ends here with
        // the number of names and the status.
        if (t.names) {
            // The status is a scoped enum, which does not convert to a number by itself; the cast
            // gives its value, 0 for sound up to 3 for fixed_then_failed.
            line(
                o.number("names", t.hashed).number("status", static_cast<std::uint64_t>(t.status)));
            return;
        }
        o.number("files", t.files).number("tables", t.tables);
        // One of three sets of counts, by mode. "sound" is found in both the fix and the check
        // sets, so a consumer needs the header's mode to read it.
        if (t.lookup)
            o.number("lookups", t.lookups).number("found", t.found).number("missed", t.missed);
        else if (t.fix)
            o.number("fixed", t.fixed)
                .number("sound", t.sound)
                .number("refused", t.refused)
                .number("left_alone", t.left_alone)
                .number("version_hashes_fixed", t.version_hashes_fixed)
                .number("version_hashes_refused", t.version_hashes_refused)
                .boolean("dry_run", t.dry_run);
        else
            o.number("sound", t.sound)
                .number("unsound", t.unsound)
                .number("disagreements", t.disagreements)
                .number("version_hashes", t.version_hashes)
                .number("unneeded_files", t.unneeded_files)
                .number("unsearched", t.unsearched);
        // Given only when not zero, unlike the counts below, which are there even at 0.
        if (t.unwalkable)
            o.number("unwalkable", t.unwalkable);
        // Each count is named by the type of the objects it counts.
        line(o.number("error", t.unusable)
                 .number("no_table", t.without_table)
                 .number("skipped", t.skipped)
                 .number("debug_file", t.debug_files)
                 .number("archive", t.archives)
                 .number("core_file", t.core_files)
                 .number("status", static_cast<std::uint64_t>(t.status)));
    }

private:
    // Each unreachable symbol of a table's report an object of its own,
    // after its table's (or its fix's), its name and version cut as the text
    // cuts them.
    void unreachable_lines(line_batch &lines, std::string_view file, const table_id &table,
                           const table_report &r)
    {
        // A new record for each table: a long name is given in full the first time it comes up
        // under this table, whatever earlier tables showed.
        shown_before before;
        for (const unreachable_symbol &s : r.unreachable) {
            const shown_names n = shown_names_of(s.name, s.version, s.defined, before);
            object u = event("unreachable", file);
            u.number("table_id", table.number)
                .json("symbol", symbol_json(s.index, s.fields, n.name, s.version, n.version))
                .number("hash", s.hash)
                .number("bucket", s.bucket)
                .string("reason", words_of(s.reason).id);
            // A non-null after_stop marks the reasons where the walk ends at another symbol; for
            // the others stopped_at has no meaning and is left out.
            if (words_of(s.reason).after_stop)
                u.number("stopped_at", s.stopped_at);
            lines.line(u.text());
        }
    }

    // An object of the file's, after the file's own object if it is still
    // to be given.
    object event(const char *type, std::string_view file)
    {
        // Goes straight to the sink even when the caller is filling a line_batch. The file's
        // object still comes first, because callers build their first object here before they add
        // a line to the batch. Clearing the string makes it go out once.
        if (!pending_file_.empty()) {
            out_.out(pending_file_ + "\n");
            pending_file_.clear();
        }
        object o;
        o.string("type", type).bytes("file", file);
        return o;
    }
    // The table's id, and the table itself the first time the file's
    // objects name it.
    object &table_ref(object &o, const table_id &t) { return table_ref(o, t, {}, false); }
    object &table_ref(object &o, const table_id &t, const shown_bytes &section)
    {
        return table_ref(o, t, section, true);
    }
    // `shown` tells whether the caller has already worked out the section's name. If not,
    // sections_ is asked only when the table is really written, so a name is not recorded as given
    // when it was not. Marking the table here obliges the caller to print this object, or later
    // ones would refer to a description nobody saw.
    object &table_ref(object &o, const table_id &t, const shown_bytes &section, bool shown)
    {
        o.number("table_id", t.number);
        if (t.number < described_.size() && described_[t.number])
            return o;
        // Grows the record as numbers turn up: table 3 with an empty record makes it four long,
        // with 0 to 2 still undescribed.
        if (t.number >= described_.size())
            described_.resize(t.number + 1, false);
        described_[t.number] = true;
        return o.json("table", table_json(t, shown ? section : section_name(t, sections_)));
    }
    // Object and newline go to the sink in one call, so the line is handed over whole.
    void line(const object &o) { out_.out(o.text() + "\n"); }

    bool stats_;
    sink &out_;
    // The section names of tables this file's reports gave: a long one that
    // many tables share is given whole once.
    shown_before sections_;
    // The file's own object, until its first other object.
    std::string pending_file_;
    // The tables the file's objects have given, by number.
    std::vector<bool> described_;
};

} // namespace

// The printer keeps a reference to `out`, which must outlive it. `stats` adds "chain_lengths" to
// the table objects; a dump gives the lengths in objects of their own regardless.
std::unique_ptr<printer> make_json_printer(bool stats, sink &out)
{
    return std::make_unique<json_printer>(stats, out);
}

} // namespace elfhash::cli
