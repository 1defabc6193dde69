// SPDX-License-Identifier: MIT
#include "labels.hpp"

#include "enum_words.hpp"
#include "escape.hpp"
#include "layout.hpp"
#include "shown_bytes.hpp"
#include "table_formats.hpp"
#include "text_lines.hpp"

namespace elfhash::cli {

// Turns the report's records and enum values into English phrases, returning the text and printing
// nothing. Fixed wording comes from the words_of lookups, and the code here joins it with numbers,
// hex addresses, quoted names and places. Small phrases feed larger ones: section_words goes into
// place and table_label, and place goes into message_text and the version texts. No state is kept
// here; the one thing carried between calls is the shown_before that a caller passes to
// section_name.
std::string section_words(std::size_t index)
{
    return "section " + str(index);
}

// An unnamed section gets no parentheses: "section 3 (.text)", but just "section 3" when the name
// is empty.
std::string named_section(const section_ref &s)
{
    return section_words(s.index) + (s.name.empty() ? "" : " (" + shown_text(shown(s.name)) + ")");
}

const char *format_name(hash_format f)
{
    return words_of(f).name;
}

int hash_digits(hash_function f)
{
    return words_of(f).digits;
}

std::string place(const region &r)
{
    // Kind none, and any value without a case, ends at "the file" below, so the result is never
    // empty.
    switch (r.what) {
    case region::kind::none: break;
    case region::kind::section: return section_words(r.index);
    case region::kind::table_section:
        return std::string(words_of(r.format).table) + " in " + section_words(r.index);
    case region::kind::segment: return "segment " + str(r.index);
    case region::kind::dynamic_array:
        return "the dynamic segment (segment " + str(r.index) + " at " + hex_address(r.address) +
               ")";
    case region::kind::dynamic_entry:
        return std::string(dt_name(r.tag)) + " at " + hex_address(r.address);
    }
    return "the file";
}

const char *entry_word(hash_format f)
{
    return format_row(f).positions ? "position" : "symbol";
}

std::string oddity_text(const table_oddity &o, hash_format f)
{
    return words_of(o.what).text(o, entry_word(f));
}

const char *warning_consequence(file_warning::kind k)
{
    return words_of(k).consequence;
}

std::string message_text(const std::vector<elf_error::part> &parts)
{
    std::string text;
    for (const elf_error::part &p : parts)
        text += p.place ? place(*p.place) : p.text;
    return text;
}

std::string table_label(const table_id &t)
{
    // The empty shown_bytes is never read: without a section, the other overload returns before it
    // looks at the name.
    return table_label(t, t.section ? shown(t.section->name) : shown_bytes{});
}

// Takes the name already prepared, so a caller can pass what section_name returned. With a section
// the form is "section 5 (NAME, FORMAT)"; an empty name drops out together with its comma.
std::string table_label(const table_id &t, const shown_bytes &section_name)
{
    if (!t.section)
        return t.dynamic ? place(*t.dynamic) : format_name(t.format);
    return section_words(t.section->index) + " (" +
           (section_name.whole.empty() ? "" : shown_text(section_name) + ", ") +
           format_name(t.format) + (t.loaders_use ? "" : ", which no loader uses") + ")";
}

shown_bytes section_name(const table_id &t, shown_before &before)
{
    // With no section or no name, before is left untouched and the empty result makes table_label
    // omit the name.
    return t.section && !t.section->name.empty() ? before.show(t.section->name) : shown_bytes{};
}

std::string disagreement_text(const disagreement &d)
{
    return words_of(d.what).text(d);
}

std::string miss_text(const unreachable_symbol &s)
{
    const miss_words &w = words_of(s.reason);
    // The index where the lookup stopped goes between the two halves of the wording; a reason with
    // no second half has no index to show.
    return w.after_stop ? w.text + str(s.stopped_at) + w.after_stop : w.text;
}

std::string refusal_text(const rebuild_refusal &r)
{
    return words_of(r.why).text(r);
}

std::string pass_reason(version_verdict why, const symbol &s, const symbol_version &v)
{
    const verdict_words &w = words_of(why);
    // A verdict whose wording depends on the symbol or version has a function in made; the others
    // use their fixed words.
    return w.made ? w.made(s, v) : w.words;
}

std::string count_text(const symbol_count &c)
{
    // No separator is added after "entries", so the words for c.how must bring their own leading
    // space or punctuation.
    return "of " + str(c.entries) + " entries" + words_of(c.how).text(c.by);
}

namespace {

// "version definition "V1" (index 2) in DT_VERDEF at 0x238"
std::string version_record_text(const version_record &r)
{
    // Any kind other than need is worded as a definition.
    std::string text = r.kind == version_kind::need ? "version " + quoted_name(r.name) +
                                                          " needed from " + quoted_name(r.file)
                                                    : "version definition " + quoted_name(r.name);
    return text + " (index " + str(r.index) + ") in " + place(r.table);
}

} // namespace

std::string version_refusal_text(const version_hash_fix &f)
{
    // Dereferences f.refusal, so call this only when it is set, as version_fix_text does.
    return words_of(f.refusal->why).text(f);
}

std::string version_fix_text(const version_hash_fix &f, bool dry_run)
{
    const int digits = hash_digits(hash_function::elf);
    const std::string record = version_record_text(f.wrong.record) + ": hash " +
                               hex(f.wrong.record.hash, digits);
    // A refusal reads the same in a dry run and a real one, since nothing is written either way.
    if (f.refusal)
        return record + " is not the ELF hash of its name, " + hex(f.wrong.right, digits) +
               ", and cannot be fixed: " + version_refusal_text(f) + "; unchanged";
    return record + (dry_run ? " would be fixed to " : " fixed to ") + hex(f.wrong.right, digits) +
           ", the ELF hash of its name" +
           (f.witness.empty() ? "" : ", which " + quoted_name(f.witness) + " defines") +
           (f.still_wrong ? ", but it is wrong still" : "");
}

std::string unneeded_file_text(const version_record &r)
{
    return "versions needed from " + quoted_name(r.file) + " in " + place(r.table) +
           ": no DT_NEEDED entry names " + quoted_name(r.file) +
           ": the loader stops the program (its version check fails an assertion) unless "
           "another object has loaded it";
}

std::string version_hash_text(const wrong_version_hash &w)
{
    const version_record &r = w.record;
    const int digits = hash_digits(hash_function::elf);
    std::string text = version_record_text(r) + " carries hash " + hex(r.hash, digits) +
                       ", but the ELF hash of its name is " + hex(w.right, digits);
    // Only a needed version goes on to state a consequence for the loader; a definition stops at
    // the two hashes.
    if (r.kind != version_kind::need)
        return text;
    return text + (w.weak() ? ": the loader will not bind the symbols needed at it"
                            : ": the loader will refuse the file");
}

// For a symbol foo and version V1, a visible definition gives "@@" (foo@@V1), while a hidden
// definition or an undefined symbol gives "@" (foo@V1). An empty marker means that no version is
// to be shown.
std::string_view version_marker(std::string_view name, const symbol_version &v, bool defined)
{
    if (!v.named())
        return {};
    if (defined && v.kind != version_kind::need) {
        // A defined symbol named after its own version would read V1@@V1, so it stays bare, hidden
        // or not.
        if (name == v.name)
            return {};
        if (!v.hidden())
            return "@@";
    }
    return "@";
}

std::string version_suffix(std::string_view name, const symbol_version &v, bool defined)
{
    std::string_view marker = version_marker(name, v, defined);
    // Without a marker the version name is dropped too, so versioned_name returns the plain name.
    return marker.empty() ? std::string() : std::string(marker) + std::string(v.name);
}

std::string versioned_name(std::string_view name, const symbol_version &v, bool defined)
{
    return std::string(name) + version_suffix(name, v, defined);
}

} // namespace elfhash::cli
