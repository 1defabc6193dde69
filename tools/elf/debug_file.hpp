// SPDX-License-Identifier: MIT
// A split debug file: the output of objcopy --only-keep-debug, as under
// /usr/lib/debug.  It keeps the headers of the program it describes, but
// none of the loadable contents: its sections are SHT_NOBITS but for the
// notes and the debug sections, and its segments have no file bytes where
// the program's have.  No loader reads such a file, so it has no hash
// tables to check.
#ifndef ELFHASH_TOOLS_ELF_DEBUG_FILE_HPP
#define ELFHASH_TOOLS_ELF_DEBUG_FILE_HPP

#include "elf_file.hpp"

namespace elfhash::cli {

// Whether the file holds no loadable contents: its dynamic segment has no
// file bytes, or every PT_LOAD segment has none, or every section that
// takes memory (SHF_ALLOC) but the notes is SHT_NOBITS while debug
// sections (.debug_*, .zdebug_*) carry the rest.
bool is_debug_file(const elf_file &file);

} // namespace elfhash::cli

#endif
