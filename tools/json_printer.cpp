// SPDX-License-Identifier: MIT
// The reports as JSON Lines on standard output, errors and the summary
// included, so that a consumer reads one stream.  Every string that comes
// from a file or the command line is the text's printable() form, so that
// it keeps every byte and the lines stay ASCII; names are cut as in the
// text, with their full length beside them.  elfhash(1) has the schema.
#include "printer.hpp"
#include "report.hpp"

namespace elfcheck {

namespace {

// s as a JSON string: a quote, a backslash and any byte outside printable
// ASCII escaped.
std::string json_string(std::string_view s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (char ch : s) {
        // Plain char may be signed, so a byte such as 0xe9 could be negative and index digits out
        // of range; as unsigned it gives 14 and 9.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c < 0x7f) {
            out += ch;
        } else {
            out += "\\u00";
            out += digits[c >> 4];
            out += digits[c & 0xf];
        }
    }
    return out + '"';
}

// A JSON object, its members added in order.
class object {
public:
    // Only the value is escaped; the key goes in as it is, so it must hold no quote, backslash or
    // control character.
    object &string(const char *key, std::string_view value) { return json(key, json_string(value)); }
    object &number(const char *key, std::uint64_t value) { return json(key, str(value)); }
    object &boolean(const char *key, bool value) { return json(key, value ? "true" : "false"); }
    // The other members are all added through here. The value is copied in verbatim, so it must
    // already be valid JSON, and a key given twice would appear twice.
    object &json(const char *key, std::string_view value)
    {
        // Empty text_ means no member yet, so the first key opens the brace and later ones are
        // preceded by a comma. The closing brace is left to text(), which keeps the object open
        // for more members.
        text_ += text_.empty() ? "{\"" : ",\"";
        text_ += key;
        text_ += "\":";
        text_ += value;
        return *this;
    }
    // "name" and "name_length": the name cut as the text cuts it.
    object &name(std::string_view name)
    {
        // Cut before printable(), so the limit counts the name's own bytes and no escape is split.
        // A name_length above name_print_limit tells the consumer that the name was cut.
        string("name", printable(name.substr(0, name_print_limit)));
        return number("name_length", name.size());
    }
    std::string text() const { return text_.empty() ? "{}" : text_ + "}"; }

private:
    std::string text_;
};

template <class T, class F>
std::string array(const std::vector<T> &items, F to_json)
{
    // A size above 1 means an item already follows the bracket: 1, 2 and 3 give [1,2,3], and no
    // items give []. This needs to_json to return non-empty text.
    std::string out = "[";
    for (const T &item : items)
        out += (out.size() > 1 ? "," : "") + to_json(item);
    return out + "]";
}

object event(const char *type, std::string_view file)
{
    object o;
    o.string("type", type).string("file", printable(file));
    return o;
}

std::string table_json(const table_id &t)
{
    return object()
        .string("label", t.label)
        .string("kind", t.kind)
        .boolean("loaders_use", t.loaders_use)
        .text();
}

std::string symbol_json(const indexed_symbol &s)
{
    // The value is a string because JSON has no hexadecimal numbers. In info the high four bits
    // are the binding and the low four the type: 0x12 splits into 1 and 2.
    return object()
        .number("index", s.index)
        .string("name", printable(s.name))
        .string("value", "0x" + hex(s.fields.value, 1))
        .number("size", s.fields.size)
        .string("binding", binding_name(s.fields.info >> 4))
        .string("type", type_name(s.fields.info & 0xfu))
        .number("shndx", s.fields.shndx)
        .text();
}

std::string passed_json(const passed_symbol &s)
{
    return object().json("symbol", symbol_json(s.symbol)).string("reason", printable(s.reason)).text();
}

// Each override builds one object and passes it to line() once, so a call to the printer yields
// exactly one line.
class json_printer final : public printer {
public:
    json_printer(bool stats, sink &out) : stats_(stats), out_(out) {}

    void table(std::string_view file, const table_id &table, const table_report &r) override
    {
        object o = event("table", file);
        o.json("table", table_json(table))
            .number("symbols_checked", r.symbols_checked)
            .number("buckets", r.buckets)
            .number("longest_chain", r.longest_chain)
            .string("verdict", r.unreachable.empty() ? "sound" : "unsound")
            .json("unreachable", array(r.unreachable, [](const unreachable_symbol &s) {
                      return object()
                          .number("index", s.index)
                          .name(s.name)
                          .string("version", printable(s.version))
                          .string("hash", hex(s.hash, s.hash_digits))
                          .number("bucket", s.bucket)
                          .string("reason", s.reason)
                          .text();
                  }));
        // Without stats the member is absent, not an empty array.
        if (stats_)
            o.json("chain_lengths", array(r.chain_lengths, [](std::uint64_t n) { return str(n); }));
        line(o);
    }

    void lookup(std::string_view file, const table_id &table, const lookup_report &r) override
    {
        object o = event("lookup", file);
        o.json("table", table_json(table))
            .name(r.name)
            .string("hash", hex(r.search.hash, r.search.hash_digits))
            .number("bucket", r.search.bucket)
            .number("compared", r.search.compared)
            .boolean("found", r.found.has_value())
            .boolean("bloom_filtered", r.search.filtered);
        // The members from here on are optional: a consumer must take a missing one as nothing to
        // report, while "found" is always present.
        if (r.found)
            o.json("symbol", symbol_json(*r.found));
        if (r.defined)
            o.json("defined", object()
                                  .string("symbol_table", r.symbol_table)
                                  .json("symbol", symbol_json(*r.defined))
                                  .text());
        if (!r.passed.empty())
            o.json("passed_over", array(r.passed, passed_json));
        if (!r.elsewhere.empty())
            o.json("elsewhere", object()
                                    .string("symbol_table", r.symbol_table)
                                    .json("symbols", array(r.elsewhere, passed_json))
                                    .text());
        line(o);
    }

    void disagreement(std::string_view file, std::string_view what) override
    {
        // The temporary from event() lives until the end of the full expression, so the reference
        // string() returns is still valid inside line().
        line(event("disagreement", file).string("detail", what));
    }

    void no_table(std::string_view file) override { line(event("no_table", file)); }

    void error(std::string_view file, std::string_view message) override
    {
        line(event("error", file).string("message", message));
    }

    void summary(const run_totals &t) override
    {
        // Not made by event(), as a summary belongs to no single file and has no "file" member.
        object o;
        o.string("type", "summary").number("files", t.files).number("tables", t.tables);
        // The two kinds of run have different counts, so a consumer can tell them apart by which
        // members are present.
        if (t.lookup)
            o.number("found", t.found).number("missed", t.missed);
        else
            o.number("sound", t.sound)
                .number("unsound", t.unsound)
                .number("disagreements", t.disagreements);
        line(o.number("unusable", t.unusable)
                 .number("without_table", t.without_table)
                 .number("skipped", t.skipped));
    }

private:
    // The newline goes out in the same call as the object. Newlines inside strings were escaped by
    // json_string(), so this one alone ends the record.
    void line(const object &o) { out_.out(o.text() + "\n"); }

    bool stats_;
    // Held by reference, so the sink must outlive the printer.
    sink &out_;
};

} // namespace

std::unique_ptr<printer> make_json_printer(bool stats, sink &out)
{
    return std::make_unique<json_printer>(stats, out);
}

} // namespace elfcheck
