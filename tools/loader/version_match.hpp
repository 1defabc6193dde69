// SPDX-License-Identifier: MIT
// Which symbol of a name a loader's lookup takes, given the versions of the
// symbols of that name.  The rules
// are those the system's loader shows (tests/cli/loader_oracle.c):
//   NAME (dlsym): an unversioned definition (index 0 or 1, hidden or not)
//     is taken at once.  A versioned one that is not hidden is taken only
//     if the walk meets no unversioned definition of the name, and no other
//     such versioned one: two of them leave the lookup with none.  A hidden
//     one never is.
//   NAME@VERSION (dlvsym): the definition of that version, hidden or not; a
//     base version (VER_FLG_BASE) and unversioned definitions do not count,
//     unless the file has no versym table at all, when any definition of
//     the name does.
//   NAME@@VERSION: the same, and the definition must not be hidden.
// A symbol is taken only if lookup_rule.hpp says a lookup can return it: an
// undefined one only with a value, an executable's canonical PLT entry, to
// which the loader binds other objects' references to the function (dlopen
// cannot open an executable, and dlsym passes it over); a definition of
// value 0 only if it is absolute or thread-local.
#ifndef ELFHASH_TOOLS_LOADER_VERSION_MATCH_HPP
#define ELFHASH_TOOLS_LOADER_VERSION_MATCH_HPP

#include "symbol_table.hpp"
#include "symbol_versions.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elfhash::cli {

// A lookup's NAME, NAME@VERSION or NAME@@VERSION, split at its first '@':
// names in a dynamic string table have none (the linker strips the version
// from them).  The name may be empty, as it may be for dlsym; the version
// may not.  The views are into the query given.
struct version_query {
    std::string_view name;
    std::string_view version; // empty for NAME alone
    bool default_only = false; // NAME@@VERSION
};

// Splits query; false for one whose '@' or "@@" has no version after it.
bool parse_version_query(std::string_view query, version_query &q);

enum class version_verdict {
    match,           // the loader takes this symbol, and looks no further
    default_version, // a versioned, not hidden definition for NAME alone:
                     // taken only if the walk finds nothing better
    hidden_version,
    other_version,
    unversioned,     // for NAME@VERSION, in a file that has versions
    imported,        // undefined here
    no_value,        // defined with value 0, which a loader passes over
    // A default_version becomes one of these once the walk is over:
    unversioned_preferred, // an unversioned definition of the name is taken instead
    ambiguous,         // the name has another default version too
};

// The verdict on one symbol of the query's name.
version_verdict match_version(const version_query &query, const symbol &s,
                              const symbol_version &v);

// One lookup of a name, fed the symbols of that name in the order the
// table's walk meets them.
class version_search {
public:
    struct visit {
        std::size_t index;
        version_verdict verdict;
    };

    explicit version_search(const version_query &query) : query_(query) {}

    // For each symbol the walk compares whose name is the query's, defined
    // or not.  Returns false once the lookup has its symbol and the walk
    // can stop.
    bool consider(std::size_t index, const symbol &s, const symbol_version &v);

    // Once the walk is over: the symbol the loader takes, if any, and the
    // others met, in order, with why each was passed over.
    std::optional<std::size_t> found() const;
    std::vector<visit> passed_over() const;

private:
    std::size_t defaults() const;

    version_query query_;
    std::vector<visit> visits_;
    std::optional<std::size_t> match_;
};

// The search a table's walk would make if it met every symbol of the
// query's name, in index order: what the symbol table has of the name, for
// the report of a miss.
version_search search_all(const symbol_table &symbols, const version_query &query);

} // namespace elfhash::cli

#endif
