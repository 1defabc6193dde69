// SPDX-License-Identifier: MIT
// The words the reports give the findings' fields: how a place, a table, a
// disagreement, a reason and a version are named.  The text printer and
// the messages of both printers take them from here, and nothing else
// makes them.
#ifndef ELFHASH_TOOLS_REPORT_LABELS_HPP
#define ELFHASH_TOOLS_REPORT_LABELS_HPP

#include "disagreement.hpp"
#include "elf_error.hpp"
#include "hash_function.hpp"
#include "hash_table.hpp"
#include "printer.hpp"
#include "region.hpp"
#include "shown_bytes.hpp"
#include "symbol_versions.hpp"
#include "table_id.hpp"
#include "version_hashes.hpp"
#include "version_hash_fix.hpp"
#include "version_match.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace elfhash::cli {

// "SysV", "GNU", "MIPS xhash"
const char *format_name(hash_format f);

// What a bucket's entries are in a table of the format: "symbol", or in a
// MIPS xhash table, "position".
const char *entry_word(hash_format f);

// "section 4"
std::string section_words(std::size_t index);
// "section 4 (.hash)", the name escaped.
std::string named_section(const section_ref &s);

// The hex digits a hash is printed with: 7 for the ELF hash's 28 bits, 8
// for the GNU hash's 32.
int hash_digits(hash_function f);

// "section 4", "hash table in section 4", "segment 3", "the dynamic segment
// (segment 3 at 0x2e8)", "DT_GNU_HASH at 0x2a8"
std::string place(const region &r);

// A message of text and places, the places named by place().
std::string message_text(const std::vector<elf_error::part> &parts);

// "the chains of 2 buckets join an earlier bucket's (bucket 5 meets symbol
// 17, of the chain of bucket 2), as no linker writes them"
std::string oddity_text(const table_oddity &o, hash_format f);

// What the command does about a warning's fault: "checked without its
// section headers, which the loader does not read".
const char *warning_consequence(file_warning::kind k);

// "section 4 (.hash, SysV)", "section 7 (.hash, SysV, which no loader
// uses)", "DT_GNU_HASH at 0x2a8"; the section's name escaped.
std::string table_label(const table_id &t);
// The same, its section's name as shown: cut short if the file's reports
// printed it before ("as above"), so that a name that many tables'
// sections share is printed whole once.
std::string table_label(const table_id &t, const shown_bytes &section_name);
// Its section's name as before shows it, noted as printed.
shown_bytes section_name(const table_id &t, shown_before &before);

// "section 4 (.hash): offset 680, but DT_HASH at 0x2a8 is at offset 700"
std::string disagreement_text(const disagreement &d);

// Why a lookup misses an unreachable symbol: "not in its bucket's chain",
// "its lookup ends first at symbol 3, with nothing".
std::string miss_text(const unreachable_symbol &s);

// Why --fix cannot rebuild a table in place: "symbol 9 is in bucket 2,
// whose run ended at symbol 5: ..."
std::string refusal_text(const rebuild_refusal &r);

// Why a lookup passed over a symbol: "hidden version", "undefined here:
// imported, version GLIBC_2.2.5 from libc.so.6", "LOCAL, which ends the
// search with nothing", ...; the bytes of names, versions and files
// escaped, and cut as shown() cuts them.
std::string pass_reason(version_verdict why, const symbol &s, const symbol_version &v);

// How a symbol table was counted, when no section gave the count: "of 7
// entries up to DT_STRTAB at 0x258", "of 7 entries, as DT_HASH at 0x180
// counts them".
std::string count_text(const symbol_count &c);

// "version definition "V1" (index 2) in DT_VERDEF at 0x2c0 carries hash
// 0000530, but the ELF hash of its name is 0000531", and for a need what
// the loader does about it.
std::string version_hash_text(const wrong_version_hash &w);
// "versions needed from "libx.so" in DT_VERNEED at 0x3e0: no DT_NEEDED ..."
std::string unneeded_file_text(const version_record &r);

// "version definition "V1" (index 2) in DT_VERDEF at 0x238: hash 0000590
// fixed to 0000591, the ELF hash of its name"; "would be fixed" for a dry run.
std::string version_fix_text(const version_hash_fix &f, bool dry_run);
// Why a version's hash is left as it is (f.refusal is set).
std::string version_refusal_text(const version_hash_fix &f);

// What nm -D writes between a name and its version: "@@" for a default
// version, "@" for a hidden one, and for a version needed (or any
// undefined symbol's); nothing when it has no version or is the name of its
// version definition (as the linker's symbols of each version are).
std::string_view version_marker(std::string_view name, const symbol_version &v, bool defined);
// What nm -D writes after a name: the marker and the version's bytes,
// "@@GLIBC_2.14", "@GLIBC_2.2.5", or nothing.
std::string version_suffix(std::string_view name, const symbol_version &v, bool defined);
// The name followed by its version_suffix.
std::string versioned_name(std::string_view name, const symbol_version &v, bool defined);

} // namespace elfhash::cli

#endif
