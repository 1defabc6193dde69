// SPDX-License-Identifier: MIT
// The reports of one ELF file's tables: each checked (with --lookup,
// searched for each name), the findings handed to a printer as they come,
// and counted.
#ifndef ELFHASH_TOOLS_COMMAND_TABLE_REPORTS_HPP
#define ELFHASH_TOOLS_COMMAND_TABLE_REPORTS_HPP

#include "elf_file.hpp"
#include "file_tables.hpp"
#include "options.hpp"
#include "printer.hpp"

#include <string_view>

namespace elfhash::cli {

// Checks (with --lookup, searches) every hash table of file, named path in
// the reports, after any disagreement of its section headers with its
// dynamic segment; with --quiet, reports only what is wrong.  Throws
// elf_error at the first table no loader can use, after the reports of
// those before.
void report_tables(std::string_view path, const elf_file &file, const options &o,
                   const thread_share &threads, printer &p, run_totals &t);

// What the check finds of a file besides its tables, each a finding of
// exit status 1: the section headers' disagreements (those given), the versions whose
// hash is not their name's (with versions), the versions needed from files
// no DT_NEEDED names, the symbols no hash table searches.  --fix reports
// them of the file it fixes, whose fixes change none of them, so that it
// never says 0 of a file --check says 1 of.  Returns whether symbols are
// unsearched.
bool report_file_findings(std::string_view path, const std::vector<disagreement> &disagreements,
                          const file_tables &tables, bool versions, printer &p, run_totals &t);

// What the check went past in a file's parts the loader does not read,
// which leaves the exit status as it is: the counts of version chains
// that disagree with the chains.
void report_file_warnings(std::string_view path, const file_tables &tables, printer &p);

} // namespace elfhash::cli

#endif
