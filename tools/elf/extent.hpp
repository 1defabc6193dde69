// SPDX-License-Identifier: MIT
// Where a table's bytes lie in the file, as the section headers or the
// dynamic segment describe them.  The checks read a table the same way
// whichever view found it.
#ifndef ELFHASH_TOOLS_ELF_EXTENT_HPP
#define ELFHASH_TOOLS_ELF_EXTENT_HPP

#include "region.hpp"

#include <cstdint>

namespace elfhash::cli {

struct extent {
    std::uint64_t offset = 0;  // in the file
    std::uint64_t size = 0;    // bytes
    std::uint64_t entsize = 0; // of one entry, for tables of entries
    std::uint64_t address = 0; // where it is loaded; 0 for none
    region where;              // as messages name it
};

} // namespace elfhash::cli

#endif
