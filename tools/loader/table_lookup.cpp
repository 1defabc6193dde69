// SPDX-License-Identifier: MIT
#include "table_lookup.hpp"

#include <algorithm>

namespace elfhash::cli {

namespace {

shown_symbol show(const symbol_table &symbols, std::size_t i)
{
    return {i, symbols.at(i), symbols.name(i), symbols.versions().of(i)};
}

// The first kept_symbols of the visits, shown; more counts the others.
std::vector<passed_symbol> show(const symbol_table &symbols,
                                const std::vector<version_search::visit> &visits,
                                std::size_t &more)
{
    std::vector<passed_symbol> out;
    for (const version_search::visit &v : visits) {
        if (out.size() == kept_symbols) {
            ++more;
            continue;
        }
        out.push_back({show(symbols, v.index), v.verdict});
    }
    return out;
}

} // namespace

table_lookup look_up(const hash_table &table, const version_query &query)
{
    const symbol_table &symbols = table.symbols();
    version_search search(query, symbols.machine());
    table_lookup r;
    r.function = table.function();
    r.walk = table.walk(query.name, [&](std::size_t i) {
        return search.consider(i, symbols.at(i), symbols.versions().of(i));
    });
    const std::vector<version_search::visit> passed = search.passed_over();
    if (std::optional<std::size_t> taken = search.found()) {
        r.found = show(symbols, *taken);
    } else {
        // What the table would have given, had its walk met every symbol
        // of the name; else what there is of the name, that the walk did
        // not meet.
        version_search all = search_all(symbols, query);
        r.symbol_table = symbols.table().where;
        if (std::optional<std::size_t> defined = all.found()) {
            r.defined = show(symbols, *defined);
        } else {
            // The symbols the walk met, as a set: a name can have as many
            // symbols as the table.
            std::vector<std::size_t> met;
            for (const version_search::visit &v : passed)
                met.push_back(v.index);
            std::sort(met.begin(), met.end());
            std::vector<version_search::visit> others;
            for (const version_search::visit &v : all.passed_over())
                if (!std::binary_search(met.begin(), met.end(), v.index))
                    others.push_back(v);
            r.elsewhere = show(symbols, others, r.elsewhere_more);
        }
    }
    r.passed = show(symbols, passed, r.passed_more);
    return r;
}

} // namespace elfhash::cli
