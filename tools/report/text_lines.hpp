// SPDX-License-Identifier: MIT
// The command's lines of text, kept apart from the checking so that each can
// be tested (and fuzzed) on its own.
#ifndef ELFHASH_TOOLS_REPORT_TEXT_LINES_HPP
#define ELFHASH_TOOLS_REPORT_TEXT_LINES_HPP

#include "hash_table.hpp"
#include "printer.hpp"
#include "shown_bytes.hpp"
#include "symbol_table.hpp"
#include "table_fix.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace elfhash::cli {

// Names in --check and --lookup output, whole or cut: a name, and what
// follows it as nm -D writes it (a marker, "@" or "@@", and a version),
// each as shown_bytes.hpp has it: "abc@@V2"; "aaa... (5000 bytes)@@V2";
// "abc@@VVV... (version of 131072 bytes)".  Quoted, as unreachable symbols
// are: "\"abc@@V2\"", "\"aaa\"... (5000 bytes)@@V2", "\"abc@@VVV\"...
// (version of 131072 bytes)".
std::string versioned_text(const shown_bytes &name, std::string_view marker,
                           const shown_bytes &version, bool quoted);

// A symbol's name as versioned_text() has it, demangled with -C where it
// demangles (demangle.hpp), and then cut as its own bytes would be.
std::string symbol_text(const shown_bytes &name, std::string_view marker,
                        const shown_bytes &version, bool quoted);

// A name as asked for or from a file, in double quotes, escaped and cut as
// shown() cuts it: "\"abc\"", "\"aaa\"... (5000 bytes)".
std::string quoted_name(std::string_view name);

// "0006783  abc": the hash as that many hex digits, two spaces, the name
// escaped.  A name of more than name_print_limit bytes is cut there, as
// quoted_name cuts it, and followed by its length: 0006783  abc... (5000
// bytes).  Of such a name the first name_print_limit bytes and its length
// are enough.
std::string hash_line(std::uint32_t hash, hash_function f, std::string_view name,
                      std::size_t length);

// "1 table", "2 tables"
std::string count(std::uint64_t n, const char *noun);

// "FILE: section 4 (.hash, SysV): 3 symbols checked, 3 buckets, longest chain 2: sound",
// with how its symbol table was counted after "checked" when a section did
// not count it: "3 symbols checked (of 4 entries up to DT_STRTAB at 0x258)".
std::string summary_line(std::string_view file, std::string_view table, const table_report &r,
                         std::string_view counted = {});

// "FILE: section 3 (.hash, SysV): 140 unreachable: fixed, 140 symbols made
// reachable, 1048 bytes changed"; "FILE: TABLE: sound, unchanged"; "FILE:
// TABLE: 3 unreachable: cannot be fixed in place: REASON; unchanged"; "FILE:
// TABLE: 1 unreachable: left alone".  With dry_run, "would be fixed".
std::string fix_line(std::string_view file, std::string_view table, const table_fix &f,
                     bool dry_run);

// "  unreachable: symbol 3 "abc@@V2" (hash 0006783, bucket 1): REASON"; a
// long name or version its table's report printed before is cut short.
std::string unreachable_line(const unreachable_symbol &s, hash_function f, shown_before &before);

// The number of buckets per chain length, as a bar chart.
std::string chain_chart(const table_report &r);

// The lines of a table's dump, after its summary line: the header's words,
// each array's words eight to a line ("  buckets 0..7: 2 3 6 ..."), each
// bucket's entries ("  bucket 0: symbol 2 NAME (value 0x2004, ...)", with
// "position 3: " before it in a MIPS xhash table), then the buckets per
// chain length with the shares readelf --histogram gives.
void dump_lines(const hash_table &t, const table_report &r, line_batch &lines);

// "FILE: section 4 (.hash, SysV): "abc": hash 0006783, bucket 1, 2 compared"
std::string lookup_line(std::string_view file, std::string_view table, std::string_view name,
                        const name_walk &w, hash_function f);

// The most characters a lookup's line lists symbols in: it lists those it
// passed over, then the others of the name, as long as it stays within
// them, and counts the rest.
constexpr std::size_t lookup_line_limit = 9 * 1024;

// The whole line of one table's search for one name: lookup_line, ": ",
// and what it found and passed over; with how many of the symbols passed
// over and of the others it lists.
struct lookup_text {
    std::string line;
    std::size_t passed_listed = 0, elsewhere_listed = 0;
};
lookup_text lookup_report_line(std::string_view file, std::string_view table,
                               const lookup_report &l);

// v in lowercase hex, at least digits of them.
std::string hex(std::uint64_t v, int digits);

// A symbol's binding, type and section as the descriptions name them:
// "GLOBAL", "FUNC", "section 9", and for others "binding 3", "type 7".
std::string binding_name(unsigned binding);
std::string type_name(unsigned type);
// "DEFAULT", "INTERNAL", "HIDDEN", "PROTECTED"
std::string visibility_name(unsigned visibility);
std::string section_of(std::uint32_t shndx);

// "symbol 12 memcpy@@GLIBC_2.14 (value 0x1040, size 16, GLOBAL FUNC, section 9)": the
// name as nm -D writes it, as versioned_text() gives it.
std::string symbol_description(std::size_t index, const symbol &s, std::string_view name);

} // namespace elfhash::cli

#endif
