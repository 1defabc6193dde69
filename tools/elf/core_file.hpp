// SPDX-License-Identifier: MIT
// A core file (ET_CORE): the memory of a process that died, as segments
// and notes.  The tables of the libraries it had loaded are in it as
// memory, not as a dynamic segment of its own; no loader reads it, so it
// has no tables to check.
#ifndef ELFHASH_TOOLS_ELF_CORE_FILE_HPP
#define ELFHASH_TOOLS_ELF_CORE_FILE_HPP

#include "elf_file.hpp"

namespace elfhash::cli {

bool is_core_file(const elf_file &file);

} // namespace elfhash::cli

#endif
