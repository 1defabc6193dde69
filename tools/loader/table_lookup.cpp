// SPDX-License-Identifier: MIT
#include "table_lookup.hpp"

namespace elfhash::cli {

namespace {

shown_symbol show(const symbol_table &symbols, std::size_t i)
{
    return {i, symbols.at(i), symbols.name(i), symbols.versions().of(i)};
}

std::vector<passed_symbol> show(const symbol_table &symbols,
                                const std::vector<version_search::visit> &visits)
{
    std::vector<passed_symbol> out;
    for (const version_search::visit &v : visits)
        out.push_back({show(symbols, v.index), v.verdict});
    return out;
}

// Whether the search passed over symbol i.
bool met(const std::vector<version_search::visit> &passed, std::size_t i)
{
    for (const version_search::visit &v : passed)
        if (v.index == i)
            return true;
    return false;
}

} // namespace

table_lookup look_up(const hash_table &table, const version_query &query)
{
    const symbol_table &symbols = table.symbols();
    version_search search(query);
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
            std::vector<version_search::visit> others;
            for (const version_search::visit &v : all.passed_over())
                if (!met(passed, v.index))
                    others.push_back(v);
            r.elsewhere = show(symbols, others);
        }
    }
    r.passed = show(symbols, passed);
    return r;
}

} // namespace elfhash::cli
