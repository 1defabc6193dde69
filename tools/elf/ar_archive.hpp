// SPDX-License-Identifier: MIT
// An ar archive (a static library, libfoo.a): a header of its own, then
// members, each a header of 60 bytes (its name, a decimal size, "`\n")
// and its bytes, padded to an even offset.  A loader reads no archive:
// what it holds is linked into other files, whose tables are the ones
// checked, so an archive is told apart and said what it holds.
#ifndef ELFHASH_TOOLS_ELF_AR_ARCHIVE_HPP
#define ELFHASH_TOOLS_ELF_AR_ARCHIVE_HPP

#include <cstddef>

namespace elfhash::cli {

// The first bytes of every archive: "!<arch>\n", or "!<thin>\n" for a thin
// one, whose members are files named by it, not kept in it.
constexpr std::size_t ar_magic_size = 8;
bool is_ar_archive(const unsigned char *bytes, std::size_t n);

struct archive_contents {
    bool thin = false;
    std::size_t members = 0;     // the linker's own (its symbol table, long names) aside
    std::size_t elf_members = 0; // those that start as ELF files do; none of a thin one
};

// Walks the member headers, each once.  Throws elf_error for a header cut
// short, without its "`\n", with a size that is no number, or whose bytes
// run past the end of the file.
archive_contents read_archive(const unsigned char *data, std::size_t size);

} // namespace elfhash::cli

#endif
