// SPDX-License-Identifier: MIT
// The command line of elfhash.
#ifndef ELFHASH_TOOLS_COMMAND_OPTIONS_HPP
#define ELFHASH_TOOLS_COMMAND_OPTIONS_HPP

#include "escape.hpp"
#include "printer.hpp"
#include "version_match.hpp"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace elfhash::cli {

struct usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A name --lookup asks for, as given and split once: NAME, NAME@VERSION or
// NAME@@VERSION.
struct lookup_query {
    std::string asked;
    std::string name, version;
    bool default_only = false;

    version_query view() const
    {
        version_query q = query_of(name, version);
        q.default_only = default_only;
        return q;
    }
};

// Throws usage_error for a query whose '@' or "@@" has no version after it.
// The escapes the text output makes are undone first (unescaped()), so that
// a name copied from it is asked for as it is.
lookup_query lookup_query_of(std::string_view asked);

struct options {
    enum mode { hash_names, check, dump, lookup, fix, help, version } mode = hash_names;
    bool stats = false;
    bool quiet = false;
    bool gnu = false;       // name mode prints the GNU hash
    bool recursive = false; // -r: walk the directories given
    bool dry_run = false;   // --fix writes nothing
    // --exclude: paths of a walk that match one of these are passed over.
    std::vector<std::string> excludes;
    output_format format = output_format::text; // of --check, --lookup and --fix reports
    // --unicode=: how the text shows names; unset, as the locale allows.
    std::optional<unicode_display> unicode;
    bool demangle = false;  // -C: C++ names as their source spells them
    std::size_t jobs = 0;   // -j: the files checked at once; 0, as the run chooses
    // Of --lookup, in the order given.
    std::vector<lookup_query> queries;
    std::vector<std::string> operands;
};

// Throws usage_error, whose message is one line, for a command line that
// asks for nothing elfhash does.
options parse_options(int argc, const char *const *argv);

extern const char usage_text[];
extern const char help_text[];

} // namespace elfhash::cli

#endif
