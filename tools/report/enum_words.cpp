// SPDX-License-Identifier: MIT
#include "enum_words.hpp"

#include "enum_rows.hpp"
#include "labels.hpp"
#include "shown_bytes.hpp"
#include "table_formats.hpp"
#include "text_lines.hpp"

namespace elfhash::cli {

namespace {

// Keeps the wording of findings, refusals, errors and modes in constexpr tables, one for each
// enumeration, and hands out the row of a given enumerator. A row holds a key and, where the
// output needs more, either fixed text or a lambda that builds the sentence from the finding when
// it is called. Callers go through the words_of overloads at the end, which choose the table by
// the type of their argument and leave the search to row_of. Some sentences call words_of
// themselves, as the disagreement rows do for the role of a section. Nothing here changes at run
// time, so no order of calls matters.
constexpr format_words formats[] = {
    {hash_format::sysv, "SysV", "sysv", "hash table"},
    {hash_format::gnu, "GNU", "gnu", "GNU hash table"},
    {hash_format::mips_xhash, "MIPS xhash", "mips_xhash", "MIPS xhash table"},
};
// Evaluated by the compiler: a table for which rows_in_order does not hold stops the build instead
// of giving a wrong word at run time. The second argument points to the member that holds a row's
// enumerator, so a row added or moved here has to satisfy the same check, as in every table below.
static_assert(rows_in_order(formats, &format_words::of));

// The number is the width of the hash in hex digits. The ELF hash leaves its top four bits clear,
// so its 28 bits take 7 digits; the GNU hash uses all 32 bits, which take 8.
constexpr function_words functions[] = {
    {hash_function::elf, "elf", 7},
    {hash_function::gnu, "gnu", 8},
};
static_assert(rows_in_order(functions, &function_words::of));

// The last column is null where the phrase is complete. In the ended_earlier and taken_earlier
// rows the text is split around a symbol number, so the first piece must keep its trailing space:
// with symbol 12 they read "its lookup ends first at symbol 12, with nothing".
constexpr miss_words misses[] = {
    {miss_reason::not_in_chain, "not_in_chain", "not in its bucket's chain", nullptr},
    {miss_reason::below_symoffset, "below_symoffset", "below symoffset, where no lookup looks",
     nullptr},
    {miss_reason::bloom_clear, "bloom_clear", "its Bloom filter bits are clear", nullptr},
    {miss_reason::not_in_run, "not_in_run", "not in its bucket's run", nullptr},
    {miss_reason::chain_word_mismatch, "chain_word_mismatch",
     "its chain word does not match its hash", nullptr},
    {miss_reason::no_translation, "no_translation", "no translation entry names it", nullptr},
    {miss_reason::past_nchain, "past_nchain", "past the table's nchain, where no chain reaches",
     nullptr},
    {miss_reason::past_chain_words, "past_chain_words",
     "past the table's chain words, where no run reaches", nullptr},
    {miss_reason::ended_earlier, "ended_earlier", "its lookup ends first at symbol ",
     ", with nothing"},
    {miss_reason::taken_earlier, "taken_earlier", "its lookup stops first at symbol ",
     ", which it returns instead"},
    {miss_reason::version_hash_wrong, "version_hash_wrong",
     "its version's hash is not the ELF hash of the version's name: no lookup by version takes it",
     nullptr},
    {miss_reason::version_base, "version_base",
     "hidden, at a version flagged VER_FLG_BASE that is not the object's own: no lookup takes it",
     nullptr},
};
static_assert(rows_in_order(misses, &miss_words::of));

// The common start of the refusal sentences. It uses the index alone, so a refusal can be worded
// without reading the symbol's name.
std::string symbol_words(const rebuild_refusal &r)
{
    return "symbol " + str(r.symbol);
}

using refusal = rebuild_refusal::reason;
// The third column names r.limit, and is null in the rows whose sentence does not print it. The
// flag is true only for runs_not_grouped, the one sentence that prints bucket and run_end. The
// lambdas capture nothing, so they convert to plain function pointers and the table can stay
// constexpr. A row whose lambda starts to read another field needs these columns kept in step.
constexpr refusal_words refusals[] = {
    {refusal::below_symoffset, "below_symoffset", "symoffset", false,
     [](const rebuild_refusal &r) {
         return symbol_words(r) + " is below symoffset " + str(r.limit) +
                ", where no lookup looks, and a lower symoffset needs a larger table";
     }},
    {refusal::past_chains, "past_chains", "chains_end", false,
     [](const rebuild_refusal &r) {
         // The limit is exclusive, the first symbol without a chain word: with limit 40, symbol 39
         // still has one and symbol 40 does not.
         return symbol_words(r) + " has no chain word: the table's bytes end before symbol " +
                str(r.limit);
     }},
    {refusal::runs_not_grouped, "runs_not_grouped", nullptr, true,
     [](const rebuild_refusal &r) {
         // A bucket of a GNU hash table covers one unbroken run of symbols, so a run cannot resume
         // after another bucket's symbols. If bucket 2's run ended at symbol 9 and symbol 14
         // hashes to bucket 2 too, only moving symbol 14 would bring it into the run.
         return symbol_words(r) + " is in bucket " + str(r.bucket) +
                ", whose run ended at symbol " + str(r.run_end) +
                ": the symbols from symoffset on are not grouped by bucket, and grouping them "
                "would renumber the symbol table, which relocations refer to";
     }},
    {refusal::no_translation, "no_translation", nullptr, false,
     [](const rebuild_refusal &r) {
         return symbol_words(r) +
                " has no translation entry, and each of them names another symbol";
     }},
    {refusal::past_nchain, "past_nchain", "nchain", false,
     [](const rebuild_refusal &r) {
         // Chain words are indexed by symbol from 0, so with nchain 10 the last symbol a chain can
         // reach is 9, and symbol 10 is already past it.
         return symbol_words(r) + " is past nchain " + str(r.limit) + ", where no chain reaches";
     }},
    {refusal::stops_earlier, "stops_earlier", "stopped_at", false,
     [](const rebuild_refusal &r) {
         // Here the limit is no bound but another symbol's index: file_repair fills it from the
         // stopped_at of the first missed symbol whose lookup stops earlier.
         return "a lookup of " + symbol_words(r) + " stops first at symbol " + str(r.limit) +
                ", of its name, and a rebuild keeps the order in which lookups meet the symbols "
                "of one name";
     }},
    {refusal::version_record, "version_record", nullptr, false,
     [](const rebuild_refusal &r) {
         // file_repair gives this reason when none of the missed symbols stops earlier, and names
         // the first of them.
         return symbol_words(r) + " is unreachable by its version's record, which a rebuild of "
                                  "the table does not change";
     }},
};
static_assert(rows_in_order(refusals, &refusal_words::of));

using oddity = table_oddity::kind;
// The flags follow the fields a sentence prints besides count: the second goes with symbol, the
// fourth with symbols, and the first and third are set only for chains_join, which prints bucket
// and other.
constexpr oddity_words oddities[] = {
    {oddity::chains_join, "chains_join", "buckets", true, true, true, false,
     [](const table_oddity &o, const char *entry) {
         // The parentheses keep the rest of the sentence on both arms; without them it would join
         // the plural one alone. Bucket, symbol and other describe a single join, whatever the
         // count. With count 3, bucket 5, symbol 12, other 2 and entry "symbol", it reads "the
         // chains of 3 buckets join an earlier bucket's (bucket 5 meets symbol 12, of the chain of
         // bucket 2)".
         return (o.count == 1 ? "the chain of 1 bucket joins"
                              : "the chains of " + str(o.count) + " buckets join") +
                " an earlier bucket's (bucket " + str(o.bucket) + " meets " + entry + " " +
                str(o.symbol) + ", of the chain of bucket " + str(o.other) +
                "), as no linker writes them";
     }},
    {oddity::nchain_past_symbols, "nchain_past_symbols", "nchain", false, false, false, true,
     [](const table_oddity &o, const char *) {
         // In this row count is the value of nchain itself, not a number of findings: count 12
         // with symbols 10 gives "nchain 12 is more than the 10 entries".
         return "nchain " + str(o.count) + " is more than the " + str(o.symbols) +
                " entries of its symbol table, as no linker writes it";
     }},
    {oddity::names_unread, "names_unread", "symbols", false, true, false, false,
     [](const table_oddity &o, const char *) {
         if (o.count == 1)
             return "the name of symbol " + str(o.symbol) +
                    ", which no walk meets, cannot be read, as no linker writes it";
         // With more than one name, symbol is just the first of them, so the text gives the count
         // and one place to start looking.
         return "the names of " + str(o.count) +
                " symbols that no walk meets cannot be read (the first, symbol " + str(o.symbol) +
                "), as no linker writes them";
     }},
};
static_assert(rows_in_order(oddities, &oddity_words::of));

using role = disagreement::role;
constexpr role_words roles[] = {
    {role::table, "table", "table"},
    {role::symbol_table, "symbol_table", "symbol table"},
    {role::string_table, "string_table", "string table"},
};
static_assert(rows_in_order(roles, &role_words::of));

// "SHT_GNU_HASH": the type of a format's section, or of a symbol or
// string table.
std::string section_type_name(std::uint64_t type)
{
    // The formats' own section types are tried first, so a format added to table_formats is named
    // here without a change to the switch.
    for (const table_format &f : table_formats)
        if (f.section_type == type)
            return f.section_type_name;
    switch (type) {
    case sht_dynsym: return "SHT_DYNSYM";
    case sht_strtab: return "SHT_STRTAB";
    // An unknown type yields a placeholder, so wording a disagreement does not fail on it.
    default: return "?";
    }
}

using field = disagreement::field;
// In these sentences section_value is what the section header says and loader_value what the
// loader goes by. The link row has no loader's side and reads section_value alone.
constexpr field_words fields[] = {
    {field::type, "type",
     [](const disagreement &d) {
         // A table is identified by the address the loader uses, a symbol or string table by the
         // section that links to it, so linked_from is read only for those two roles.
         const std::string of = d.of == role::table
                                    ? "at the address of " + place(d.loader)
                                    : std::string("the ") + words_of(d.of).words + " of " +
                                          section_words(d.linked_from);
         // The type named is the expected one, from loader_value. The section's own type may be
         // any number, so it is printed in hex.
         return named_section(d.section) + ", " + of + ", is not of type " +
                section_type_name(d.loader_value) + " (its type is " +
                hex_address(d.section_value) + ")";
     }},
    {field::offset, "offset",
     [](const disagreement &d) {
         return named_section(d.section) + ": offset " + hex_address(d.section_value) + ", but " +
                place(d.loader) + " is at offset " + hex_address(d.loader_value);
     }},
    {field::address, "address",
     [](const disagreement &d) {
         return named_section(d.section) + ": address " + hex_address(d.section_value) + ", but " +
                place(d.loader) + " is at " + hex_address(d.loader_value);
     }},
    {field::size, "size",
     [](const disagreement &d) {
         return named_section(d.section) + ": " + str(d.section_value) + " bytes, but " +
                place(d.loader) + " has " + str(d.loader_value);
     }},
    {field::link, "link",
     [](const disagreement &d) {
         return named_section(d.section) + " links to no " + words_of(d.of).words + " (section " +
                str(d.section_value) + ")";
     }},
};
static_assert(rows_in_order(fields, &field_words::of));

using verdict = version_verdict;
// Each row has either fixed words or a lambda, and the other is null, so a reader must test which
// one is there. The keys repeat the enumerators' spelling but for match, whose key is "taken".
constexpr verdict_words verdicts[] = {
    {verdict::match, "taken", "taken", nullptr},
    {verdict::default_version, "default_version", "a default version", nullptr},
    {verdict::hidden_version, "hidden_version", "hidden version", nullptr},
    {verdict::other_version, "other_version", "other version", nullptr},
    {verdict::unversioned, "unversioned", "no version", nullptr},
    {verdict::imported, "imported", nullptr,
     [](const symbol &, const symbol_version &v) {
         std::string reason = "undefined here: imported";
         // A need adds its version and then the file it comes from; a definition adds its version
         // alone. For any other kind the text stays "undefined here: imported".
         if (v.kind == version_kind::need || v.kind == version_kind::definition)
             reason += ", version " + shown_text(shown(v.name));
         if (v.kind == version_kind::need)
             reason += " from " + shown_text(shown(v.file));
         return reason;
     }},
    {verdict::no_value, "no_value", "defined with value 0", nullptr},
    {verdict::other_type, "other_type", nullptr,
     [](const symbol &s, const symbol_version &) {
         return type_name(s.type()) + ", a type lookups pass over";
     }},
    {verdict::wrong_version_hash, "wrong_version_hash", nullptr,
     [](const symbol &, const symbol_version &v) {
         // The hash printed is the wrong one the record carries, at the full width of an ELF hash,
         // beside the name it fails to match.
         return "its version's hash, " + hex(v.hash, hash_digits(hash_function::elf)) +
                ", is not the ELF hash of " + shown_text(shown(v.record_name));
     }},
    {verdict::ends_by_binding, "ends_by_binding", nullptr,
     [](const symbol &s, const symbol_version &) {
         // Unlike a type that lookups pass over, this binding stops the search, so the reason says
         // that nothing is returned.
         return binding_name(s.binding()) + ", which ends the search with nothing";
     }},
    {verdict::ends_by_visibility, "ends_by_visibility", nullptr,
     [](const symbol &s, const symbol_version &) {
         return visibility_name(s.visibility()) + ", which ends the search with nothing";
     }},
    {verdict::unversioned_preferred, "unversioned_preferred",
     "an unversioned definition is taken instead", nullptr},
    {verdict::ambiguous, "ambiguous", "the name has another default version", nullptr},
    {verdict::unversioned_ends, "unversioned_ends",
     "the search ends first at an unversioned symbol of the name", nullptr},
};
static_assert(rows_in_order(verdicts, &verdict_words::of));

// "\"libx.so\"", and "\"libx.so.1\", the file the loader finds for \"libx.so\"".
std::string needed_file(const version_hash_fix &f)
{
    return quoted_name(f.wrong.record.file);
}
// Fits only refusals made once the needed file was located: decide copies f.witness from the path
// of the search. The relative_path and not_found rows therefore use needed_file, which needs
// nothing but the record.
std::string witness(const version_hash_fix &f)
{
    return quoted_name(f.witness) + ", the file the loader finds for " + needed_file(f);
}

using version_reason = version_refusal::reason;
// The unreadable, name_wrong and both rows dereference f.refusal, so these lambdas are for a fix
// that was refused.
constexpr version_refusal_words version_refusals[] = {
    {version_reason::definition, "definition",
     [](const version_hash_fix &) -> std::string {
         // The return type is spelled out because the body is a bare literal: deduced, it would be
         // const char *, and the lambda would not convert to the same function pointer as the
         // others.
         return "the file alone cannot tell whether its name or its hash is wrong: the objects "
                "that need the version would";
     }},
    {version_reason::relative_path, "relative_path",
     [](const version_hash_fix &f) {
         return needed_file(f) + " is a relative path, which the loader resolves from the working "
                                 "directory of the program that loads the file";
     }},
    {version_reason::not_found, "not_found",
     [](const version_hash_fix &f) {
         return "no " + needed_file(f) +
                " of the file's class and machine is where the loader looks for it (its DT_RPATH "
                "or DT_RUNPATH, and the default directories), to say which is wrong";
     }},
    {version_reason::unreadable, "unreadable",
     [](const version_hash_fix &f) {
         // Here detail is the problem met in reading the file, a phrase, so it goes in unquoted;
         // in the name_wrong and both rows it is a version's name and is quoted.
         return witness(f) + ", cannot be read: " + f.refusal->detail;
     }},
    {version_reason::name_wrong, "name_wrong",
     [](const version_hash_fix &f) {
         return witness(f) + ", defines " + quoted_name(f.refusal->detail) +
                ", of the hash the need carries: the name is wrong, and --fix does not rewrite "
                "names";
     }},
    {version_reason::neither, "neither",
     [](const version_hash_fix &f) {
         return witness(f) + ", defines no version of its name or of the hash it carries";
     }},
    {version_reason::both, "both",
     [](const version_hash_fix &f) {
         // decide gives this reason when one definition fits the need's name and another has the
         // hash it carries, so the needed file cannot settle which was meant.
         return witness(f) + ", defines both it and " + quoted_name(f.refusal->detail) +
                ", of the hash the need carries: either may be meant";
     }},
};
static_assert(rows_in_order(version_refusals, &version_refusal_words::of));

using basis = symbol_count::basis;
// Each phrase is a tail to set after a count, so it brings its own leading comma or space.
constexpr basis_words bases[] = {
    {basis::dynamic_count, "dynamic_count",
     [](const region &by) { return ", as " + std::string(dt_name(by.tag)) + " counts them"; }},
    {basis::section, "section", [](const region &by) { return " in " + place(by); }},
    {basis::hash_table, "hash_table",
     [](const region &by) { return ", as " + place(by) + " counts them"; }},
    {basis::relocations, "relocations",
     [](const region &by) { return ", as far as the relocations at " + place(by) + " reach"; }},
    {basis::versions, "versions",
     [](const region &by) { return ", as far as " + place(by) + " gives versions"; }},
    {basis::next_region, "next_region", [](const region &by) { return " up to " + place(by); }},
};
static_assert(rows_in_order(bases, &basis_words::of));

constexpr warning_words warnings[] = {
    {file_warning::kind::section_headers, "section_headers",
     "checked without its section headers, which the loader does not read"},
    {file_warning::kind::version_count, "version_count",
     "the loader reads the chain to its end and not the count, and so does the command"},
};
static_assert(rows_in_order(warnings, &warning_words::of));

constexpr array_words arrays[] = {
    {word_array::bloom, "bloom"},
    {word_array::buckets, "buckets"},
    {word_array::chains, "chains"},
    {word_array::translation, "translation"},
};
static_assert(rows_in_order(arrays, &array_words::of));

using error = file_error::kind;
// These rows, like those of arrays, skips and modes, hold a key and no sentence.
constexpr error_words errors[] = {
    {error::not_elf, "not_elf"},
    {error::malformed, "malformed"},
    {error::no_such_file, "no_such_file"},
    {error::is_directory, "is_directory"},
    {error::unreadable, "unreadable"},
    {error::changed, "changed"},
    {error::out_of_memory, "out_of_memory"},
    {error::read_only, "read_only"},
    {error::hard_links, "hard_links"},
    {error::locked, "locked"},
    {error::unwritable, "unwritable"},
    {error::names_a_file, "names_a_file"},
};
static_assert(rows_in_order(errors, &error_words::of));

constexpr skip_words skips[] = {
    {skip_reason::not_elf, "not_elf"},
    {skip_reason::debug_file, "debug_file"},
    {skip_reason::archive, "archive"},
    {skip_reason::core_file, "core_file"},
};
static_assert(rows_in_order(skips, &skip_words::of));

constexpr mode_words modes[] = {
    {run_mode::check, "check"}, {run_mode::dump, "dump"}, {run_mode::lookup, "lookup"},
    {run_mode::fix, "fix"},     {run_mode::names, "names"},
};
static_assert(rows_in_order(modes, &mode_words::of));

} // namespace

// The tables are in an unnamed namespace, so other units reach them through these overloads. The
// rows are handed out by reference, not copied, and the tables last as long as the program.
const format_words &words_of(hash_format f) { return row_of(formats, f); }
const function_words &words_of(hash_function f) { return row_of(functions, f); }
const miss_words &words_of(miss_reason r) { return row_of(misses, r); }
const refusal_words &words_of(rebuild_refusal::reason r) { return row_of(refusals, r); }
const oddity_words &words_of(table_oddity::kind k) { return row_of(oddities, k); }
const field_words &words_of(disagreement::field f) { return row_of(fields, f); }
const role_words &words_of(disagreement::role r) { return row_of(roles, r); }
const verdict_words &words_of(version_verdict v) { return row_of(verdicts, v); }
const version_refusal_words &words_of(version_refusal::reason r)
{
    return row_of(version_refusals, r);
}
const basis_words &words_of(symbol_count::basis b) { return row_of(bases, b); }
const warning_words &words_of(file_warning::kind k) { return row_of(warnings, k); }
const array_words &words_of(word_array a) { return row_of(arrays, a); }
const error_words &words_of(file_error::kind k) { return row_of(errors, k); }
// Enumerations may share a spelling, as not_elf is both a skip_reason and a file_error::kind; the
// overloads keep them apart by type.
const skip_words &words_of(skip_reason r) { return row_of(skips, r); }
const mode_words &words_of(run_mode m) { return row_of(modes, m); }

} // namespace elfhash::cli
