// SPDX-License-Identifier: MIT
// --fix on one ELF file: its tables repaired into a copy of its bytes
// (tools/repair), the file replaced by that copy (tools/os) unless the run
// is a dry one or nothing changed, and each table's fix reported.
#ifndef ELFHASH_TOOLS_COMMAND_FIX_REPORTS_HPP
#define ELFHASH_TOOLS_COMMAND_FIX_REPORTS_HPP

#include "elf_file.hpp"
#include "file_identities.hpp"
#include "input_file.hpp"
#include "options.hpp"
#include "printer.hpp"
#include "processors.hpp"

#include <functional>
#include <string>

namespace elfhash::cli {

// Repairs file, the bytes of in, named path (and name in the directory open
// as at, by which it is replaced: AT_FDCWD for path itself); reports its
// tables once the file is replaced (replaced() is called then, before the
// reports, which are all that says so), or once it is known to be what was
// read.  The new file is added to met.  Throws elf_error for a file --check
// finds unusable, changed_error for one that changed while it was read,
// replace_error for one that cannot be replaced; nothing is written or
// reported then, but by a dry run, which reports what it would change
// before it throws the replace_error that --fix would.  Throws
// replaced_error, after the reports, if a step after the file was replaced
// failed.
void fix_tables(const std::string &path, int at, const std::string &name, const input_file &in,
                const elf_file &file, const options &o, const thread_share &threads, printer &p,
                run_totals &t, file_identities *met, const std::function<void()> &replaced);

} // namespace elfhash::cli

#endif
