// SPDX-License-Identifier: MIT
#include "version_match.hpp"

#include "lookup_rule.hpp"

#include <algorithm>

namespace elfhash::cli {

bool parse_version_query(std::string_view query, version_query &q)
{
    q = {};
    std::size_t at = query.find('@');
    q.name = query.substr(0, at);
    if (at == std::string_view::npos)
        return true;
    q.version = query.substr(at + 1);
    if (!q.version.empty() && q.version[0] == '@') {
        q.default_only = true;
        q.version.remove_prefix(1);
    }
    return !q.version.empty();
}

version_verdict match_version(const version_query &query, const symbol &s, const symbol_version &v)
{
    if (!lookup_takes(s.value, s.shndx, s.info & 0xfu))
        return s.shndx == 0 ? version_verdict::imported : version_verdict::no_value;
    if (v.kind == version_kind::no_versions)
        return version_verdict::match;
    if (query.version.empty()) {
        if (v.kind == version_kind::unversioned)
            return version_verdict::match;
        return v.hidden() ? version_verdict::hidden_version : version_verdict::default_version;
    }
    if (v.kind == version_kind::unversioned || v.base)
        return version_verdict::unversioned;
    if (v.name != query.version)
        return version_verdict::other_version;
    if (query.default_only && v.hidden())
        return version_verdict::hidden_version;
    return version_verdict::match;
}

version_search search_all(const symbol_table &symbols, const version_query &query)
{
    version_search search(query);
    for (std::size_t i = 0; i < symbols.size(); ++i)
        if (looked_up(symbols, i) && symbols.name_is(i, query.name) &&
            !search.consider(i, symbols.at(i), symbols.versions().of(i)))
            break;
    return search;
}

bool version_search::consider(std::size_t index, const symbol &s, const symbol_version &v)
{
    version_verdict verdict = match_version(query_, s, v);
    if (verdict == version_verdict::match) {
        match_ = index;
        return false;
    }
    visits_.push_back({index, verdict});
    return true;
}

std::size_t version_search::defaults() const
{
    return static_cast<std::size_t>(
        std::count_if(visits_.begin(), visits_.end(), [](const visit &v) {
            return v.verdict == version_verdict::default_version;
        }));
}

std::optional<std::size_t> version_search::found() const
{
    if (match_ || defaults() != 1)
        return match_;
    for (const visit &v : visits_)
        if (v.verdict == version_verdict::default_version)
            return v.index;
    return std::nullopt;
}

std::vector<version_search::visit> version_search::passed_over() const
{
    std::vector<visit> passed;
    const version_verdict instead =
        match_ ? version_verdict::unversioned_preferred : version_verdict::ambiguous;
    const bool taken = !match_ && defaults() == 1;
    for (visit v : visits_) {
        if (v.verdict == version_verdict::default_version) {
            if (taken)
                continue;
            v.verdict = instead;
        }
        passed.push_back(v);
    }
    return passed;
}

} // namespace elfhash::cli
