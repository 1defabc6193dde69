// SPDX-License-Identifier: MIT
// Prints the printers' rows of words (report/enum_words.hpp, and the
// formats' rows of tables/table_formats.hpp) as one JSON object, for the
// scripts that hold the command's output and its documentation to them
// (json_test.py, documented_kinds.py), so that they read the one table
// each enum has instead of keeping a copy:
//   report_words
#include "enum_words.hpp"
#include "escape.hpp"
#include "labels.hpp"
#include "table_formats.hpp"

#include <cstddef>
#include <cstdio>
#include <string>

namespace {

using namespace elfhash::cli;

// A null pointer becomes the bare JSON word null, so a script can tell a word that is absent from
// one that is empty. The callers paste the result straight after a colon or into an array and add
// no quotes of their own.
std::string string(const char *s)
{
    return s ? json_string(s) : "null";
}

// Gives the bare JSON words; std::to_string would turn a bool into 1 or 0, which a script would
// read as a number.
std::string boolean(bool b)
{
    return b ? "true" : "false";
}

// "KEY":[ROW,...], a row for each enumerator of E in order.
template <class E, class F>
std::string rows(const char *key, F row)
{
    // The key goes in unescaped, so it must hold no quote or backslash, as the literals passed by
    // main do.
    std::string out = std::string("\"") + key + "\":[";
    // Casting each i below count_ needs enumerators that run from 0 without gaps, with count_
    // last. A row's place in the array is then its enumerator's value: with a count_ of 3 the
    // result is "KEY":[r0,r1,r2], the comma being left out only at i = 0.
    for (std::size_t i = 0; i < static_cast<std::size_t>(E::count_); ++i)
        out += (i ? "," : "") + row(static_cast<E>(i));
    return out + "]";
}

} // namespace

int main()
{
    // This brace is closed by the format string of the final printf. Each later group brings its
    // own leading comma, so the first group must stay without one.
    std::string out = "{";
    out += rows<hash_format>("formats", [](hash_format f) {
        const format_words &w = words_of(f);
        // The tag is written by name through dt_name, the section type both as a number and by
        // name, and the digits are those of the hash function this row names.
        const table_format &t = format_row(f);
        return "{\"id\":" + string(w.id) + ",\"name\":" + string(w.name) + ",\"table\":" +
               string(w.table) + ",\"entry\":" + string(entry_word(f)) + ",\"tag\":" +
               string(dt_name(t.tag)) + ",\"section_type\":" + std::to_string(t.section_type) +
               ",\"section_type_name\":" + string(t.section_type_name) + ",\"digits\":" +
               std::to_string(hash_digits(t.function)) + "}";
    });
    out += "," + rows<hash_function>("functions", [](hash_function f) {
        return "{\"id\":" + string(words_of(f).id) + ",\"digits\":" +
               std::to_string(words_of(f).digits) + "}";
    });
    out += "," + rows<miss_reason>("misses", [](miss_reason r) {
        const miss_words &w = words_of(r);
        return "{\"id\":" + string(w.id) + ",\"text\":" + string(w.text) +
               ",\"after_stop\":" + string(w.after_stop) + "}";
    });
    out += "," + rows<rebuild_refusal::reason>("refusals", [](rebuild_refusal::reason r) {
        const refusal_words &w = words_of(r);
        return "{\"id\":" + string(w.id) + ",\"limit\":" + string(w.limit) + ",\"run\":" +
               boolean(w.run) + "}";
    });
    out += "," + rows<table_oddity::kind>("oddities", [](table_oddity::kind k) {
        const oddity_words &w = words_of(k);
        return "{\"id\":" + string(w.id) + ",\"count\":" + string(w.count) + ",\"bucket\":" +
               boolean(w.bucket) + ",\"symbol\":" + boolean(w.symbol) + ",\"other\":" +
               boolean(w.other) + ",\"symbols\":" + boolean(w.symbols) + "}";
    });
    // Where one word is all a row has, it is a plain string instead of an object, so scripts must
    // index this array differently from the ones above.
    out += "," + rows<disagreement::field>("fields", [](disagreement::field f) {
        return string(words_of(f).id);
    });
    out += "," + rows<disagreement::role>("roles", [](disagreement::role r) {
        const role_words &w = words_of(r);
        return "{\"id\":" + string(w.id) + ",\"words\":" + string(w.words) + "}";
    });
    out += "," + rows<version_verdict>("verdicts", [](version_verdict v) {
        // The words of a verdict made from the symbol are null.
        const verdict_words &w = words_of(v);
        return "{\"id\":" + string(w.id) + ",\"words\":" + string(w.words) + "}";
    });
    out += "," + rows<version_refusal::reason>("version_refusals", [](version_refusal::reason r) {
        return string(words_of(r).id);
    });
    out += "," + rows<symbol_count::basis>("bases", [](symbol_count::basis b) {
        return string(words_of(b).id);
    });
    out += "," + rows<file_warning::kind>("warnings", [](file_warning::kind k) {
        return "{\"id\":" + string(words_of(k).id) + ",\"consequence\":" +
               string(words_of(k).consequence) + "}";
    });
    out += "," + rows<word_array>("arrays", [](word_array a) { return string(words_of(a).name); });
    out += "," + rows<file_error::kind>("errors", [](file_error::kind k) {
        return string(words_of(k).id);
    });
    out += "," + rows<skip_reason>("skips", [](skip_reason r) { return string(words_of(r).id); });
    out += "," + rows<run_mode>("modes", [](run_mode m) { return string(words_of(m).id); });
    // The text is an argument, not the format, so a percent sign in a word prints as it stands.
    // Nothing is written until every row is built.
    std::printf("%s}\n", out.c_str());
    return 0;
}
