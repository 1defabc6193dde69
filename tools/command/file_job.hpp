// SPDX-License-Identifier: MIT
// One file of a run of --check, --lookup or --fix: read, its tables reported
// (with --fix, repaired first), and
// whatever makes it unusable reported as an error.
#ifndef ELFHASH_TOOLS_COMMAND_FILE_JOB_HPP
#define ELFHASH_TOOLS_COMMAND_FILE_JOB_HPP

#include "file_identities.hpp"
#include "file_list.hpp"
#include "options.hpp"
#include "printer.hpp"
#include "processors.hpp"

#include <functional>

namespace elfhash::cli {

// Reads the file ("-": standard input), reports its tables to out in the
// format o asks for (with --fix, fixes them first); a file that cannot be
// used, or replaced, is reported as an error.
// A file found in a walk that does not start as ELF files do is skipped
// and counted instead.  A file --fix makes is added to met; replaced() is
// called once --fix has replaced the file, before its reports are written.
// Its checks take the threads of the share.
run_totals examine_file(const listed_file &f, const options &o, const thread_share &threads,
                        sink &out, file_identities *met, const std::function<void()> &replaced);

} // namespace elfhash::cli

#endif
