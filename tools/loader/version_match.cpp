// SPDX-License-Identifier: MIT
#include "version_match.hpp"

#include "hash_function.hpp"


namespace elfhash::cli {

// Decides which symbol of a name a lookup takes, and why it passes over the others. A query
// carries the ELF hash of its version; consider puts each symbol through match_version and
// end_of_search, and keeps it as the match or as a visit. The verdict on a default version is
// provisional, so found and passed_over are to be asked only after the last consider. search_all
// feeds the same state from a whole symbol table in place of a chain.
version_query query_of(std::string_view name, std::string_view version)
{
    version_query q;
    q.name = name;
    q.version = version;
    q.hash = hash_of(hash_function::elf, version);
    return q;
}

bool parse_version_query(std::string_view query, version_query &q)
{
    q = {};
    std::size_t at = query.find('@');
    q.name = query.substr(0, at);
    if (at == std::string_view::npos)
        return true;
    // For "foo@@V1" the name is "foo" and the rest "@V1", whose leading '@' sets default_only and
    // is dropped, leaving "V1".
    std::string_view version = query.substr(at + 1);
    bool default_only = !version.empty() && version[0] == '@';
    if (default_only)
        version.remove_prefix(1);
    // query_of returns a fresh query, so default_only has to be set after it.
    q = query_of(q.name, version);
    q.default_only = default_only;
    // On false q is filled all the same: "foo@" leaves "foo" with no version, which would pass for
    // a query of the name alone.
    return !q.version.empty();
}

namespace {

// Names from one string table are often the same bytes.
bool same_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && (a.data() == b.data() || a == b);
}

} // namespace

version_verdict match_version(const version_query &query, const symbol &s, const symbol_version &v,
                              unsigned machine)
{
    if (!value_taken(s.value, s.shndx, s.type()))
        return s.shndx == 0 ? version_verdict::imported : version_verdict::no_value;
    if (!type_taken(s.type()))
        return version_verdict::other_type;
    if (!machine_takes(machine, s.shndx, s.other))
        return version_verdict::imported;
    if (v.kind == version_kind::no_versions)
        return version_verdict::match;
    if (query.version.empty()) {
        switch (name_version_fit(v.versym)) {
        case version_fit::compared: return version_verdict::match;
        case version_fit::hidden: return version_verdict::hidden_version;
        case version_fit::default_version: break;
        }
        // Not a match, so that the walk goes on: a later unversioned definition, or a second
        // default version, can still rule this one out.
        return version_verdict::default_version;
    }
    if (!v.registered())
        return version_verdict::unversioned;
    // The loader compares the hash first, then the name; the name first
    // here, to tell a version with the name asked but not its hash.
    if (!same_name(v.record_name, query.version))
        return version_verdict::other_version;
    if (v.hash != query.hash)
        return version_verdict::wrong_version_hash;
    if (query.default_only && v.hidden())
        return version_verdict::hidden_version;
    return version_verdict::match;
}

version_search search_all(const symbol_table &symbols, const version_query &query)
{
    version_search search(query, symbols.machine());
    // A name that cannot be read is no name asked for: the walks that meet
    // its symbol are what fail on it, and this is no walk.
    for (std::size_t i = 1; i < symbols.size(); ++i)
        if (symbols.name_readable(i) && symbols.name_is(i, query.name) &&
            !search.consider(i, symbols.at(i), symbols.versions().of(i)))
            break;
    return search;
}

namespace {

// Why the search ends with nothing at a symbol, by step 2.
version_verdict verdict_of(search_end e)
{
    // Whatever is not binding reads as visibility, so search_end::returned must be dealt with
    // before the call.
    return e == search_end::binding ? version_verdict::ends_by_binding
                                    : version_verdict::ends_by_visibility;
}

} // namespace

bool version_search::consider(std::size_t index, const symbol &s, const symbol_version &v)
{
    const version_verdict verdict = match_version(query_, s, v, machine_);
    const search_end end = end_of_search(s.binding(), s.visibility());
    if (verdict != version_verdict::match) {
        if (verdict == version_verdict::default_version)
            defaults_.meet(index, end);
        visits_.push_back({index, verdict, end});
        return true;
    }
    // A symbol taken here is not added to visits_, which keeps it out of passed_over.
    if (end == search_end::returned)
        match_ = index;
    else
        visits_.push_back({index, verdict_of(end), end});
    // No call may follow one that returned false, so match_ was empty before this symbol, and
    // ended_ means that step 2 refused it.
    ended_ = !match_;
    return false;
}

bool version_search::by_default() const
{
    return !match_ && !ended_ && defaults_.count() == 1;
}

std::optional<std::size_t> version_search::found() const
{
    if (match_)
        return match_;
    if (by_default() && defaults_.taken())
        return defaults_.only();
    return std::nullopt;
}

std::vector<version_search::visit> version_search::passed_over() const
{
    std::vector<visit> passed;
    // Default versions are met only by a query without a version. With no match and no end, and
    // by_default false, there were at least two of them: ambiguous.
    const version_verdict instead = match_    ? version_verdict::unversioned_preferred
                                    : ended_ ? version_verdict::unversioned_ends
                                             : version_verdict::ambiguous;
    const bool only = by_default();
    // Each visit is copied, so the provisional verdicts in visits_ stay as they were.
    for (visit v : visits_) {
        if (v.verdict == version_verdict::default_version) {
            if (only && defaults_.taken())
                continue; // the symbol taken
            v.verdict = only ? verdict_of(defaults_.only_end()) : instead;
        }
        passed.push_back(v);
    }
    return passed;
}

} // namespace elfhash::cli
