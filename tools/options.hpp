// SPDX-License-Identifier: MIT
// The command line of elfhash.
#ifndef ELFHASH_TOOLS_OPTIONS_HPP
#define ELFHASH_TOOLS_OPTIONS_HPP

#include <stdexcept>
#include <string>
#include <vector>

namespace elfcheck {

struct usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct options {
    enum mode { hash_names, check, lookup, help, version } mode = hash_names;
    bool stats = false;
    bool quiet = false;
    bool gnu = false; // name mode prints the GNU hash
    bool recursive = false;                    // -r: walk the directories given
    enum format { text, json } format = text; // of --check and --lookup reports
    // Of --lookup, in the order given: NAME, NAME@VERSION or NAME@@VERSION.
    std::vector<std::string> names;
    std::vector<std::string> operands;
};

// Throws usage_error, whose message is one line, for a command line that
// asks for nothing elfhash does.
options parse_options(int argc, const char *const *argv);

extern const char usage_text[];
extern const char help_text[];

} // namespace elfcheck

#endif
