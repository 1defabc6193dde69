// SPDX-License-Identifier: MIT
// The words of each enumerator of the findings, one row each, in the order
// of the values (enum_rows.hpp): its JSON id, and what the text says of it.
// Both printers take an enumerator's words from its row and nowhere else,
// so that a new enumerator is a new row; labels.hpp makes the text's
// sentences around them.
#ifndef ELFHASH_TOOLS_REPORT_ENUM_WORDS_HPP
#define ELFHASH_TOOLS_REPORT_ENUM_WORDS_HPP

#include "disagreement.hpp"
#include "hash_format.hpp"
#include "hash_table.hpp"
#include "printer.hpp"
#include "region.hpp"
#include "symbol_count.hpp"
#include "symbol_versions.hpp"
#include "table_contents.hpp"
#include "version_hash_fix.hpp"
#include "version_match.hpp"

#include <string>

namespace elfhash::cli {

struct format_words {
    hash_format of;
    const char *name;  // "SysV": the text's
    const char *id;    // "sysv": the JSON's
    const char *table; // "GNU hash table": what a message calls a table of it
};

// A lookup that stops first at another symbol (stopped_at) says so between
// `text` and `after_stop`, and the JSON gives that symbol as "stopped_at".
// The hex digits a hash is printed with: 7 for the ELF hash's 28 bits, 8
// for the GNU hash's 32.
struct function_words {
    hash_function of;
    const char *id; // "elf", "gnu"
    int digits;
};

struct miss_words {
    miss_reason of;
    const char *id;
    const char *text;
    const char *after_stop;
};

struct refusal_words {
    rebuild_refusal::reason of;
    const char *id;
    // The JSON key of rebuild_refusal::limit, if the reason has one.
    const char *limit;
    // Whether the reason has a bucket and its run's end.
    bool run;
    std::string (*text)(const rebuild_refusal &r);
};

struct oddity_words {
    table_oddity::kind of;
    const char *id;
    // The JSON key of table_oddity::count, and which of the other fields
    // the kind gives.
    const char *count;
    bool bucket, symbol, other, symbols;
    // `entry` names what a bucket's entries are: "symbol" or "position".
    std::string (*text)(const table_oddity &o, const char *entry);
};

struct field_words {
    disagreement::field of;
    const char *id;
    std::string (*text)(const disagreement &d);
};

struct role_words {
    disagreement::role of;
    const char *id;
    const char *words; // "symbol table"
};

// The words of a verdict, or where they depend on the symbol, the function
// that makes them.
struct verdict_words {
    version_verdict of;
    const char *id;
    const char *words;
    std::string (*made)(const symbol &s, const symbol_version &v);
};

struct version_refusal_words {
    version_refusal::reason of;
    const char *id;
    std::string (*text)(const version_hash_fix &f);
};

// `text` follows "of 7 entries": ", as DT_HASH at 0x180 counts them".
struct basis_words {
    symbol_count::basis of;
    const char *id;
    std::string (*text)(const region &by);
};

struct warning_words {
    file_warning::kind of;
    const char *id;
    const char *consequence; // what the command does about it
};

// The name of a table's array, as both printers give it: "buckets".
struct array_words {
    word_array of;
    const char *name;
};

// The enumerators only the JSON names.
struct error_words {
    file_error::kind of;
    const char *id;
};
struct skip_words {
    skip_reason of;
    const char *id;
};
struct mode_words {
    run_mode of;
    const char *id;
};

const format_words &words_of(hash_format f);
const function_words &words_of(hash_function f);
const miss_words &words_of(miss_reason r);
const refusal_words &words_of(rebuild_refusal::reason r);
const oddity_words &words_of(table_oddity::kind k);
const field_words &words_of(disagreement::field f);
const role_words &words_of(disagreement::role r);
const verdict_words &words_of(version_verdict v);
const version_refusal_words &words_of(version_refusal::reason r);
const basis_words &words_of(symbol_count::basis b);
const warning_words &words_of(file_warning::kind k);
const array_words &words_of(word_array a);
const error_words &words_of(file_error::kind k);
const skip_words &words_of(skip_reason r);
const mode_words &words_of(run_mode m);

} // namespace elfhash::cli

#endif
