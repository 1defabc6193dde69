// SPDX-License-Identifier: MIT
// One file of a run of --check or --lookup: its tables checked or searched,
// the findings handed to a printer as they come, and counted.
#ifndef ELFHASH_TOOLS_FILE_CHECK_HPP
#define ELFHASH_TOOLS_FILE_CHECK_HPP

#include "elf_file.hpp"
#include "file_list.hpp"
#include "options.hpp"
#include "printer.hpp"

#include <string>
#include <string_view>

namespace elfcheck {

// Checks (with --lookup, searches) every hash table of file, named path in
// the reports, after any disagreement of its section headers with its
// dynamic segment; with --quiet, reports only what is wrong.  Throws elf_error
// at the first table no loader can use, after the reports of those before.
void check_tables(std::string_view path, const elf_file &file, const options &o, printer &p,
                  run_totals &t);

// Reads the file ("-": standard input), checks its tables and reports to
// out in the format o asks for; a file that cannot be used is reported as
// an error.  A regular file found in a walk that does not start as ELF
// files do is skipped and counted instead.
run_totals check_file(const listed_file &f, const options &o, sink &out);

} // namespace elfcheck

#endif
