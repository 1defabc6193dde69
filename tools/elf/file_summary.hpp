// SPDX-License-Identifier: MIT
// What a file is, as llvm-readelf's file summary gives it: its class, byte
// order and machine from the ELF header, and the name the dynamic segment
// gives it (DT_SONAME), so that a report says which object it is about.
#ifndef ELFHASH_TOOLS_ELF_FILE_SUMMARY_HPP
#define ELFHASH_TOOLS_ELF_FILE_SUMMARY_HPP

#include "elf_file.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace elfhash::cli {

struct file_summary {
    bool is64 = false;
    bool big_endian = false;
    std::uint32_t machine = 0;
    // Its bytes, up to the zero that ends them inside DT_STRSZ; none when
    // the dynamic segment gives none, or one that cannot be read.  What is
    // wrong with the dynamic segment is the check's to say.
    std::optional<std::string_view> soname;
};

file_summary summary_of(const elf_file &file);

} // namespace elfhash::cli

#endif
