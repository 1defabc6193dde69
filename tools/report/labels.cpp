// SPDX-License-Identifier: MIT
#include "labels.hpp"

#include "escape.hpp"
#include "layout.hpp"
#include "shown_bytes.hpp"
#include "text_lines.hpp"

namespace elfhash::cli {

namespace {

// "hash table", "GNU hash table": a table's format as messages name it.
const char *table_words(hash_format f)
{
    switch (f) {
    case hash_format::sysv: return "hash table";
    case hash_format::gnu: return "GNU hash table";
    case hash_format::mips_xhash: return "MIPS xhash table";
    }
    return "hash table";
}

const char *section_type_name(std::uint64_t type)
{
    switch (type) {
    case sht_hash: return "SHT_HASH";
    case sht_gnu_hash: return "SHT_GNU_HASH";
    case sht_mips_xhash: return "SHT_MIPS_XHASH";
    case sht_dynsym: return "SHT_DYNSYM";
    case sht_strtab: return "SHT_STRTAB";
    default: return "?";
    }
}

const char *role_name(disagreement::role of)
{
    switch (of) {
    case disagreement::role::symbol_table: return "symbol table";
    case disagreement::role::string_table: return "string table";
    case disagreement::role::table: break;
    }
    return "table";
}

std::string section_words(std::size_t index)
{
    return "section " + str(index);
}

// "section 4 (.hash)"
std::string named(const section_ref &s)
{
    return section_words(s.index) + (s.name.empty() ? "" : " (" + shown_text(shown(s.name)) + ")");
}

} // namespace

const char *format_name(hash_format f)
{
    switch (f) {
    case hash_format::sysv: return "SysV";
    case hash_format::gnu: return "GNU";
    case hash_format::mips_xhash: return "MIPS xhash";
    }
    return "?";
}

int hash_digits(hash_function f)
{
    return f == hash_function::elf ? 7 : 8;
}

std::string place(const region &r)
{
    switch (r.what) {
    case region::kind::none: break;
    case region::kind::section: return section_words(r.index);
    case region::kind::table_section:
        return std::string(table_words(r.format)) + " in " + section_words(r.index);
    case region::kind::segment: return "segment " + str(r.index);
    case region::kind::dynamic_array:
        return "the dynamic segment (segment " + str(r.index) + " at " + hex_address(r.address) +
               ")";
    case region::kind::dynamic_entry:
        return std::string(dt_name(r.tag)) + " at " + hex_address(r.address);
    }
    return "the file";
}

std::string oddity_text(const table_oddity &o, hash_format f)
{
    // A MIPS xhash table's runs are of positions, which name symbols.
    const char *entry = f == hash_format::mips_xhash ? "position" : "symbol";
    switch (o.what) {
    case table_oddity::kind::chains_join:
        return (o.count == 1 ? "the chain of 1 bucket joins" : "the chains of " + str(o.count) + " buckets join") +
               " an earlier bucket's (bucket " + str(o.bucket) + " meets " + entry + " " + str(o.symbol) +
               ", of the chain of bucket " + str(o.other) + "), as no linker writes them";
    case table_oddity::kind::nchain_past_symbols:
        return "nchain " + str(o.count) + " is more than the " + str(o.symbols) +
               " entries of its symbol table, as no linker writes it";
    case table_oddity::kind::names_unread:
        if (o.count == 1)
            return "the name of symbol " + str(o.symbol) + ", which no walk meets, cannot be read, as no linker writes it";
        return "the names of " + str(o.count) + " symbols that no walk meets cannot be read (the first, symbol " +
               str(o.symbol) + "), as no linker writes them";
    }
    return "?";
}

const char *warning_consequence(file_warning::kind k)
{
    switch (k) {
    case file_warning::kind::section_headers:
        return "checked without its section headers, which the loader does not read";
    }
    return "?";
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
    return table_label(t, t.section ? shown(t.section->name) : shown_bytes{});
}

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
    return t.section && !t.section->name.empty() ? before.show(t.section->name) : shown_bytes{};
}

std::string disagreement_text(const disagreement &d)
{
    const std::string loader = place(d.loader);
    switch (d.what) {
    case disagreement::field::type: {
        std::string role = d.of == disagreement::role::table
                               ? "at the address of " + loader
                               : std::string("the ") + role_name(d.of) + " of " +
                                     section_words(d.linked_from);
        return named(d.section) + ", " + role + ", is not of type " +
               section_type_name(d.loader_value) + " (its type is " +
               hex_address(d.section_value) + ")";
    }
    case disagreement::field::offset:
        return named(d.section) + ": offset " + hex_address(d.section_value) + ", but " + loader +
               " is at offset " + hex_address(d.loader_value);
    case disagreement::field::address:
        return named(d.section) + ": address " + hex_address(d.section_value) + ", but " +
               loader + " is at " + hex_address(d.loader_value);
    case disagreement::field::size:
        return named(d.section) + ": " + str(d.section_value) + " bytes, but " + loader +
               " has " + str(d.loader_value);
    case disagreement::field::link:
        return named(d.section) + " links to no " + role_name(d.of) + " (section " +
               str(d.section_value) + ")";
    }
    return {};
}

std::string miss_text(const unreachable_symbol &s)
{
    switch (s.reason) {
    case miss_reason::not_in_chain: return "not in its bucket's chain";
    case miss_reason::below_symoffset: return "below symoffset, where no lookup looks";
    case miss_reason::bloom_clear: return "its Bloom filter bits are clear";
    case miss_reason::not_in_run: return "not in its bucket's run";
    case miss_reason::chain_word_mismatch: return "its chain word does not match its hash";
    case miss_reason::no_translation: return "no translation entry names it";
    case miss_reason::past_nchain: return "past the table's nchain, where no chain reaches";
    case miss_reason::past_chain_words: return "past the table's chain words, where no run reaches";
    case miss_reason::ended_earlier:
        return "its lookup ends first at symbol " + str(s.stopped_at) + ", with nothing";
    case miss_reason::taken_earlier:
        return "its lookup stops first at symbol " + str(s.stopped_at) + ", which it returns instead";
    case miss_reason::version_hash_wrong:
        return "its version's hash is not the ELF hash of the version's name: no lookup by "
               "version takes it";
    case miss_reason::version_base:
        return "hidden, at a version flagged VER_FLG_BASE that is not the object's own: no "
               "lookup takes it";
    }
    return "?";
}

std::string refusal_text(const rebuild_refusal &r)
{
    const std::string symbol = "symbol " + str(r.symbol);
    switch (r.why) {
    case rebuild_refusal::reason::below_symoffset:
        return symbol + " is below symoffset " + str(r.limit) +
               ", where no lookup looks, and a lower symoffset needs a larger table";
    case rebuild_refusal::reason::past_chains:
        return symbol + " has no chain word: the table's bytes end before symbol " + str(r.limit);
    case rebuild_refusal::reason::runs_not_grouped:
        return symbol + " is in bucket " + str(r.bucket) + ", whose run ended at symbol " +
               str(r.run_end) + ": the symbols from symoffset on are not grouped by bucket, "
               "and grouping them would renumber the symbol table, which relocations refer to";
    case rebuild_refusal::reason::no_translation:
        return symbol + " has no translation entry, and each of them names another symbol";
    case rebuild_refusal::reason::past_nchain:
        return symbol + " is past nchain " + str(r.limit) + ", where no chain reaches";
    case rebuild_refusal::reason::stops_earlier:
        return "a lookup of " + symbol + " stops first at symbol " + str(r.limit) +
               ", of its name, and a rebuild keeps the order in which lookups meet the "
               "symbols of one name";
    case rebuild_refusal::reason::version_record:
        return symbol + " is unreachable by its version's record, which a rebuild of the table "
               "does not change";
    }
    return "?";
}

std::string pass_reason(version_verdict why, const symbol &s, const symbol_version &v)
{
    switch (why) {
    case version_verdict::match: return "taken";
    case version_verdict::default_version: return "a default version";
    case version_verdict::hidden_version: return "hidden version";
    case version_verdict::other_version: return "other version";
    case version_verdict::unversioned: return "no version";
    case version_verdict::no_value: return "defined with value 0";
    case version_verdict::other_type: return type_name(s.type()) + ", a type lookups pass over";
    case version_verdict::wrong_version_hash:
        return "its version's hash, " + hex(v.hash, hash_digits(hash_function::elf)) +
               ", is not the ELF hash of " + shown_text(shown(v.record_name));
    case version_verdict::ends_by_binding:
        return binding_name(s.binding()) + ", which ends the search with nothing";
    case version_verdict::ends_by_visibility:
        return visibility_name(s.visibility()) + ", which ends the search with nothing";
    case version_verdict::unversioned_preferred: return "an unversioned definition is taken instead";
    case version_verdict::ambiguous: return "the name has another default version";
    case version_verdict::unversioned_ends:
        return "the search ends first at an unversioned symbol of the name";
    case version_verdict::imported: break;
    }
    std::string reason = "undefined here: imported";
    if (v.kind == version_kind::need || v.kind == version_kind::definition)
        reason += ", version " + shown_text(shown(v.name));
    if (v.kind == version_kind::need)
        reason += " from " + shown_text(shown(v.file));
    return reason;
}

std::string count_text(const symbol_count &c)
{
    const std::string of = "of " + str(c.entries) + " entries";
    switch (c.how) {
    case symbol_count::basis::dynamic_count:
        return of + ", as " + dt_name(c.by.tag) + " counts them";
    case symbol_count::basis::section: return of + " in " + place(c.by);
    case symbol_count::basis::hash_table: return of + ", as " + place(c.by) + " counts them";
    case symbol_count::basis::relocations:
        return of + ", as far as the relocations at " + place(c.by) + " reach";
    case symbol_count::basis::versions: return of + ", as far as " + place(c.by) + " gives versions";
    case symbol_count::basis::next_region: return of + " up to " + place(c.by);
    }
    return of;
}

namespace {

// "version definition "V1" (index 2) in DT_VERDEF at 0x238"
std::string version_record_text(const version_record &r)
{
    std::string text = r.kind == version_kind::need
                           ? "version " + quoted_name(r.name) + " needed from " + quoted_name(r.file)
                           : "version definition " + quoted_name(r.name);
    return text + " (index " + str(r.index) + ") in " + place(r.table);
}

} // namespace

std::string version_refusal_text(const version_hash_fix &f)
{
    const version_refusal &r = *f.refusal;
    const std::string file = quoted_name(f.wrong.record.file);
    const std::string witness = quoted_name(f.witness) + ", the file the loader finds for " + file;
    switch (r.why) {
    case version_refusal::reason::definition:
        return "the file alone cannot tell whether its name or its hash is wrong: the objects "
               "that need the version would";
    case version_refusal::reason::relative_path:
        return file + " is a relative path, which the loader resolves from the working "
               "directory of the program that loads the file";
    case version_refusal::reason::not_found:
        return "no " + file + " of the file's class and machine is where the loader looks for it "
               "(its DT_RPATH or DT_RUNPATH, and the default directories), to say which is wrong";
    case version_refusal::reason::unreadable:
        return witness + ", cannot be read: " + r.detail;
    case version_refusal::reason::name_wrong:
        return witness + ", defines " + quoted_name(r.detail) +
               ", of the hash the need carries: the name is wrong, and --fix does not rewrite names";
    case version_refusal::reason::neither:
        return witness + ", defines no version of its name or of the hash it carries";
    case version_refusal::reason::both:
        return witness + ", defines both it and " + quoted_name(r.detail) +
               ", of the hash the need carries: either may be meant";
    }
    return "?";
}

std::string version_fix_text(const version_hash_fix &f, bool dry_run)
{
    const int digits = hash_digits(hash_function::elf);
    const std::string record = version_record_text(f.wrong.record) + ": hash " +
                               hex(f.wrong.record.hash, digits);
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
    if (r.kind != version_kind::need)
        return text;
    return text + (w.weak() ? ": the loader will not bind the symbols needed at it"
                            : ": the loader will refuse the file");
}

std::string_view version_marker(std::string_view name, const symbol_version &v, bool defined)
{
    if (!v.named())
        return {};
    if (defined && v.kind != version_kind::need) {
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
    return marker.empty() ? std::string() : std::string(marker) + std::string(v.name);
}

std::string versioned_name(std::string_view name, const symbol_version &v, bool defined)
{
    return std::string(name) + version_suffix(name, v, defined);
}

} // namespace elfhash::cli
