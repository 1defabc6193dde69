// SPDX-License-Identifier: MIT
// The file a need names (vn_file), as the loader would find it for the
// file being fixed, and the versions it defines: the witness that says,
// of a need whose name and hash disagree, which of them is wrong.  The
// repair asks; the command, which opens files, answers (it searches as
// loader/library_search.hpp says).
#ifndef ELFHASH_TOOLS_REPAIR_NEEDED_FILES_HPP
#define ELFHASH_TOOLS_REPAIR_NEEDED_FILES_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace elfhash::cli {

struct needed_definitions {
    enum class state : unsigned char {
        found,         // path is the file; versions its definitions
        relative_path, // the name is a relative path, which only the loading program resolves
        not_found, // no file of the name, of the object's class and machine, where the loader looks
        unreadable, // path is the file, but its versions cannot be read: problem says why
    };
    struct version {
        std::string name;
        std::uint32_t hash; // vd_hash
    };
    state what = state::not_found;
    std::string path;
    std::string problem;
    std::vector<version> versions;
};

class needed_files {
public:
    virtual ~needed_files() = default;
    virtual const needed_definitions &of(std::string_view vn_file) const = 0;
};

} // namespace elfhash::cli

#endif
