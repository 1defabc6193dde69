// SPDX-License-Identifier: MIT
#include "table_check.hpp"

#include "hash_function.hpp"
#include "lookup_rule.hpp"
#include "version_match.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

namespace elfhash::cli {

namespace {

// The names of two symbols of one hash compared by their lengths, then by
// their bytes: an order that puts equal names together, which is all the
// check asks of it (not the string table's order of tables/name_order.hpp).
// A name the string table gives once is the same at the same offset; two
// names of one length at other offsets end at other zeros, so they share no
// byte, and names that are suffixes of one long name, the sharing that
// makes the bytes of names many more than the file's, differ in length and
// are never compared.  The bytes compared are counted against the file's
// budget, so that names crafted to share a hash and long prefixes cost no
// more than hashing them.
class name_comparison {
public:
    name_comparison(const symbol_table &symbols, work_budget &budget)
        : symbols_(symbols), budget_(budget)
    {
    }
    // The length of symbol i's name: no more work than hashing it, which
    // the check has done and counted.
    std::size_t length(std::size_t i) const { return std::strlen(symbols_.name(i)); }
    // Symbols a and b, of names of lengths na and nb.
    int compare(std::size_t a, std::size_t na, std::size_t b, std::size_t nb) const
    {
        if (na != nb)
            return na < nb ? -1 : 1;
        if (symbols_.name_offset(a) == symbols_.name_offset(b))
            return 0;
        const char *x = symbols_.name(a), *y = symbols_.name(b);
        std::size_t n = 0;
        while (n < na && x[n] == y[n])
            ++n;
        budget_.spend(n + 1);
        return n == na ? 0 : static_cast<unsigned char>(x[n]) - static_cast<unsigned char>(y[n]);
    }

private:
    const symbol_table &symbols_;
    work_budget &budget_;
};

// The ELF hash of each version's name, as a lookup by version computes it:
// once per version index, however many symbols have it.
class version_name_hashes {
public:
    std::uint32_t of(const symbol_version &v)
    {
        if (v.index() >= known_.size())
            known_.resize(v.index() + std::size_t{1});
        std::optional<std::uint32_t> &h = known_[v.index()];
        if (!h)
            h = hash_of(hash_function::elf, v.record_name);
        return *h;
    }

private:
    std::vector<std::optional<std::uint32_t>> known_;
};

// The version a lookup of symbol i asks for, to find it: its own, when the
// loader knows it as one; else none, the name alone.
bool at_version(const symbol_version &v)
{
    return v.registered() && v.index() > 1;
}

// Where the lookups of the wanted symbols of one name (a group of symbols
// of that name, in the walk's order) end: at the first symbol of the group
// that step 1 of the rule does not pass over.  A symbol at a version can
// end only the lookup at that version's name and the lookup of the name
// alone, so each is tested against two queries at most.
void stop_earlier(const symbol_table &symbols, const met_symbol *group, std::size_t n,
                  std::uint64_t buckets, version_name_hashes &hashes, table_report &r)
{
    const std::string_view name = symbols.name(group[0].index);
    struct query {
        version_query asked;
        std::optional<std::size_t> stop; // into group
    };
    std::vector<query> queries;
    std::vector<std::size_t> asking; // the wanted members, each with its query
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = group[k].index;
        if (!wanted(symbols, i))
            continue;
        const symbol_version v = symbols.versions().of(i);
        version_query q;
        q.name = name;
        if (at_version(v)) {
            q.version = v.record_name;
            q.hash = hashes.of(v);
        }
        // A symbol whose version's hash is wrong is one no lookup by
        // version finds, wherever the walk meets it: add_hidden_by_version
        // lists it.
        if (match_version(q, symbols.at(i), v, symbols.machine()) != version_verdict::match)
            continue;
        asking.push_back(k);
        queries.push_back({q, std::nullopt});
    }
    if (asking.empty())
        return;
    auto by_version = [](const query &a, const query &b) {
        return a.asked.version < b.asked.version;
    };
    auto same = [](const query &a, const query &b) { return a.asked.version == b.asked.version; };
    std::vector<query> distinct = queries;
    std::sort(distinct.begin(), distinct.end(), by_version);
    distinct.erase(std::unique(distinct.begin(), distinct.end(), same), distinct.end());
    auto find = [&](std::string_view version) -> query * {
        query key{{name, version, false, 0}, std::nullopt};
        auto at = std::lower_bound(distinct.begin(), distinct.end(), key, by_version);
        return at != distinct.end() && at->asked.version == version ? &*at : nullptr;
    };
    query *alone = distinct.front().asked.version.empty() ? &distinct.front() : nullptr;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = group[k].index;
        const symbol s = symbols.at(i);
        const symbol_version v = symbols.versions().of(i);
        query *versioned = v.registered() ? find(v.record_name) : nullptr;
        for (query *q : {alone, versioned})
            if (q && !q->stop &&
                match_version(q->asked, s, v, symbols.machine()) == version_verdict::match)
                q->stop = k;
    }
    for (std::size_t w = 0; w < asking.size(); ++w) {
        const std::size_t k = asking[w];
        std::optional<std::size_t> stop = find(queries[w].asked.version)->stop;
        if (!stop || *stop >= k)
            continue; // the lookup reaches it, or ends at it
        const std::size_t i = group[k].index, at = group[*stop].index;
        const symbol t = symbols.at(at);
        const bool returned = end_of_search(t.binding(), t.visibility()) == search_end::returned;
        r.unreachable.push_back({i, name, symbols.versions().of(i), symbols.shndx(i) != 0,
                                 group[k].hash, group[k].hash % buckets,
                                 returned ? miss_reason::taken_earlier : miss_reason::ended_earlier,
                                 at});
        r.unreachable.back().fields = symbols.at(i);
    }
}

// The symbols a lookup could return but for their version's record: at a
// version whose hash is not its name's, which no lookup by version takes
// (the loader compares the hash first), or hidden at a version other than 1
// flagged VER_FLG_BASE, which the loader registers as no version at all, so
// that a lookup of the name alone passes over them as hidden and one by
// version never asks for them.  A symbol the table misses already keeps
// its table's reason.
void add_hidden_by_version(const hash_table &table, version_name_hashes &hashes, table_report &r)
{
    const symbol_table &symbols = table.symbols();
    if (!symbols.versions().present())
        return;
    // Only a definition of index 2 or more that is flagged VER_FLG_BASE,
    // or whose hash is not its name's, hides a symbol: where the file has
    // none, as linkers write it, no symbol's version is asked for.
    const std::vector<version_record> &records = symbols.versions().records();
    if (std::none_of(records.begin(), records.end(), [&](const version_record &d) {
            return d.kind == version_kind::definition && d.index >= 2 &&
                   ((d.flags & ver_flg_base) != 0 || d.hash != hash_of(hash_function::elf, d.name));
        }))
        return;
    std::vector<bool> missed;
    for (const unreachable_symbol &u : r.unreachable) {
        if (u.index >= missed.size())
            missed.resize(u.index + std::size_t{1});
        missed[u.index] = true;
    }
    for (std::size_t i = 1; i < symbols.size(); ++i) {
        if ((i < missed.size() && missed[i]) || !wanted(symbols, i))
            continue;
        const symbol_version v = symbols.versions().of(i);
        if (!v.recorded || v.index() < 2 || v.kind != version_kind::definition)
            continue;
        miss_reason why;
        if (v.base && v.hidden())
            why = miss_reason::version_base;
        else if (!v.base && v.hash != hashes.of(v))
            why = miss_reason::version_hash_wrong;
        else
            continue;
        const std::string_view name = symbols.name(i);
        const std::uint32_t hash = hash_of(table.function(), name);
        r.unreachable.push_back({i, name, v, symbols.shndx(i) != 0, hash,
                                 r.buckets ? hash % r.buckets : 0, why});
        r.unreachable.back().fields = symbols.at(i);
    }
}

} // namespace

table_report check_table(const hash_table &table)
{
    table_report r = table.check(loader_rule);
    const symbol_table &symbols = table.symbols();
    std::vector<met_symbol> met = std::move(r.met);
    r.met.clear();
    // Symbols of one name have one hash: sorted by it, the few of one hash
    // then by name offset (mostly one for a name), then in the walk's order.
    std::sort(met.begin(), met.end(), [](const met_symbol &a, const met_symbol &b) {
        return a.hash != b.hash ? a.hash < b.hash : a.order < b.order;
    });
    auto offset = [&](const met_symbol &m) { return symbols.name_offset(m.index); };
    const std::size_t before = r.unreachable.size();
    name_comparison names(symbols, table.budget());
    version_name_hashes hashes;
    // The symbols of one name, by the walk's order: each hash's names at
    // other offsets are compared once each, by a sort of them.
    struct member {
        std::size_t name; // the first of its name among the hash's
        met_symbol m;
    };
    std::vector<member> group;
    for (auto run = met.begin(); run != met.end();) {
        auto end =
            std::find_if(run, met.end(), [&](const met_symbol &m) { return m.hash != run->hash; });
        if (end - run < 2) {
            run = end;
            continue;
        }
        std::stable_sort(run, end, [&](const met_symbol &a, const met_symbol &b) {
            return offset(a) < offset(b);
        });
        std::vector<std::size_t> firsts; // of each offset, into the run
        for (auto m = run; m != end; ++m)
            if (m == run || offset(*m) != offset(*(m - 1)))
                firsts.push_back(static_cast<std::size_t>(m - run));
        std::vector<std::size_t> name_of(firsts.size());
        std::vector<std::size_t> by_name(firsts.size());
        for (std::size_t k = 0; k < firsts.size(); ++k)
            by_name[k] = k;
        auto index = [&](std::size_t k) {
            return run[static_cast<std::ptrdiff_t>(firsts[k])].index;
        };
        std::vector<std::size_t> length(firsts.size());
        for (std::size_t k = 0; k < firsts.size(); ++k)
            length[k] = names.length(index(k));
        auto compare = [&](std::size_t a, std::size_t b) {
            return names.compare(index(a), length[a], index(b), length[b]);
        };
        std::stable_sort(by_name.begin(), by_name.end(),
                         [&](std::size_t a, std::size_t b) { return compare(a, b) < 0; });
        for (std::size_t k = 0; k < by_name.size(); ++k)
            name_of[by_name[k]] = k > 0 && compare(by_name[k], by_name[k - 1]) == 0
                                      ? name_of[by_name[k - 1]]
                                      : by_name[k];
        group.clear();
        for (std::size_t k = 0; k < firsts.size(); ++k) {
            auto last =
                k + 1 < firsts.size() ? run + static_cast<std::ptrdiff_t>(firsts[k + 1]) : end;
            for (auto m = run + static_cast<std::ptrdiff_t>(firsts[k]); m != last; ++m)
                group.push_back({name_of[k], *m});
        }
        std::sort(group.begin(), group.end(), [](const member &a, const member &b) {
            return a.name != b.name ? a.name < b.name : a.m.order < b.m.order;
        });
        std::vector<met_symbol> same;
        for (auto g = group.begin(); g != group.end();) {
            auto last =
                std::find_if(g, group.end(), [&](const member &x) { return x.name != g->name; });
            if (last - g > 1) {
                same.clear();
                for (auto x = g; x != last; ++x)
                    same.push_back(x->m);
                stop_earlier(symbols, same.data(), same.size(), r.buckets, hashes, r);
            }
            g = last;
        }
        run = end;
    }
    add_hidden_by_version(table, hashes, r);
    if (r.unreachable.size() != before)
        std::sort(r.unreachable.begin(), r.unreachable.end(),
                  [](const unreachable_symbol &a, const unreachable_symbol &b) {
                      return a.index < b.index;
                  });
    return r;
}

std::variant<table_report, unwalkable_table> check_walkable(const hash_table &table,
                                                            const table_id &id)
{
    try {
        return check_table(table);
    } catch (const budget_error &) {
        throw;
    } catch (const elf_error &e) {
        return unwalkable_of(id, table.header().where, e);
    }
}

} // namespace elfhash::cli
