// Reading a whole file named on the command line.
#ifndef ELFHASH_TOOLS_INPUT_FILE_HPP
#define ELFHASH_TOOLS_INPUT_FILE_HPP

#include <string>
#include <vector>

namespace elfcheck {

// The file's bytes; throws elf_error saying why it cannot be read (missing,
// a directory, no permission, ...).
std::vector<unsigned char> read_input_file(const std::string &path);

} // namespace elfcheck

#endif
