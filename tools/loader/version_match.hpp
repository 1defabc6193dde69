// SPDX-License-Identifier: MIT
// Which symbol of a name a loader's lookup takes, given the versions of the
// symbols of that name: step 1's version test of lookup_rule.hpp, and what
// follows once a walk is over, by the engine's pieces of them
// (elfhash/lookup_rule.hpp's name_version_fit and default_versions), with
// a verdict for each symbol passed over.  The rules are those the system's
// loader shows (tests/cli/loader_oracle.c):
//   NAME (dlsym): an unversioned definition (index 0 or 1, hidden or not)
//     is compared at once.  A versioned one that is not hidden is taken only
//     if the walk ends at no unversioned definition of the name and meets no
//     other such versioned one: two of them leave the lookup with none; and
//     it goes through step 2 of the rule then.  A hidden one never is.
//   NAME@VERSION (dlvsym): the definition of that version, hidden or not.
//     The loader knows each version by its index, with the hash and the
//     name its record gives (vd_hash, vna_hash), and takes a symbol only if
//     both are those of VERSION: a wrong hash hides the version.  A base
//     version (VER_FLG_BASE) is no version to it; cleared, the flag makes
//     version 1 one too.  Unversioned definitions do not count, unless the
//     file has no versions (no versym table, or neither verdef nor
//     verneed), when any definition of the name does.
//   NAME@@VERSION: the same, and the definition must not be hidden.
#ifndef ELFHASH_TOOLS_LOADER_VERSION_MATCH_HPP
#define ELFHASH_TOOLS_LOADER_VERSION_MATCH_HPP

#include "lookup_rule.hpp"
#include "symbol_table.hpp"
#include "symbol_versions.hpp"

#include <cstddef>
#include <cstdint>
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
    std::uint32_t hash = 0;    // the ELF hash of version, as the loader compares it
};

// The query of a name alone, or at a version.
version_query query_of(std::string_view name, std::string_view version = {});

// Splits query; false for one whose '@' or "@@" has no version after it.
bool parse_version_query(std::string_view query, version_query &q);

enum class version_verdict {
    match,           // step 1 passed: the search ends at this symbol
    default_version, // a versioned, not hidden definition for NAME alone:
                     // taken only if the walk finds nothing better
    hidden_version,
    other_version,
    unversioned,     // for NAME@VERSION, in a file that has versions
    imported,        // undefined here
    no_value,        // defined with value 0, which a loader passes over
    other_type,      // of a type lookups pass over
    wrong_version_hash, // its version has the name asked, but not its hash
    // Where the search ends with nothing, by step 2 of the rule:
    ends_by_binding,    // its binding
    ends_by_visibility, // its visibility
    // A default_version becomes one of these once the walk is over:
    unversioned_preferred, // an unversioned definition of the name is taken instead
    ambiguous,         // the name has another default version too
    unversioned_ends,  // the search ends at an unversioned symbol of the name
    count_             // not a verdict
};

// The verdict of step 1 on one symbol of the query's name, in a file for
// machine (e_machine): match, or why the lookup passes it over.  The steps
// are elfhash/lookup_rule.hpp's.
version_verdict match_version(const version_query &query, const symbol &s,
                              const symbol_version &v, unsigned machine);

// One lookup of a name, fed the symbols of that name in the order the
// table's walk meets them.
class version_search {
public:
    struct visit {
        std::size_t index;
        version_verdict verdict;
        search_end end; // how the search would end at it, by step 2
    };

    version_search(const version_query &query, unsigned machine)
        : query_(query), machine_(machine)
    {
    }

    // For each symbol the walk compares whose name is the query's, defined
    // or not.  Returns false once the search ends, with the symbol or with
    // nothing, and the walk can stop.
    bool consider(std::size_t index, const symbol &s, const symbol_version &v);

    // Once the walk is over: the symbol the loader takes, if any, and the
    // others met, in order, with why each was passed over.
    std::optional<std::size_t> found() const;
    std::vector<visit> passed_over() const;

private:
    // Whether the walk ended nowhere and met one default version, which
    // step 2 of the rule then decides.
    bool by_default() const;

    version_query query_;
    unsigned machine_;
    default_versions defaults_;
    std::vector<visit> visits_;
    std::optional<std::size_t> match_;
    bool ended_ = false; // with nothing, at the last visit
};

// The search a table's walk would make if it met every symbol of the
// query's name, in index order: what the symbol table has of the name, for
// the report of a miss.
version_search search_all(const symbol_table &symbols, const version_query &query);

} // namespace elfhash::cli

#endif
