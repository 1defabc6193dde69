// SPDX-License-Identifier: MIT
// The files a file's needs name, found as the loader finds them
// (loader/library_search.hpp) and read for the versions they define: the
// witnesses --fix asks of a need whose name and hash disagree.  Each name
// is searched once.
#ifndef ELFHASH_TOOLS_COMMAND_NEEDED_SEARCH_HPP
#define ELFHASH_TOOLS_COMMAND_NEEDED_SEARCH_HPP

#include "elf_file.hpp"
#include "library_search.hpp"
#include "needed_files.hpp"

#include <functional>
#include <map>
#include <string>

namespace elfhash::cli {

class needed_search final : public needed_files {
public:
    // path: the file being fixed, as named; file: its bytes.
    needed_search(const std::string &path, const elf_file &file);
    const needed_definitions &of(std::string_view vn_file) const override;

private:
    search_origin origin_;
    mutable std::map<std::string, needed_definitions, std::less<>> known_;
};

} // namespace elfhash::cli

#endif
