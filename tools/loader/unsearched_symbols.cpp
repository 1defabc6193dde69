// SPDX-License-Identifier: MIT
#include "unsearched_symbols.hpp"

#include "lookup_rule.hpp"
#include "name_hashes.hpp"

namespace elfhash::cli {

// Goes through the symbol table once and lists the symbols wanted() accepts, hashing the name of
// each so that long names count against the budget; the hash values themselves are not kept.
unsearched_symbols find_unsearched(const symbol_table &symbols,
                                   const std::optional<symbol_count> &counted,
                                   work_budget &budget)
{
    unsearched_symbols r;
    r.symbol_table = symbols.table().where;
    r.counted = counted;
    r.entries = symbols.size();
    // Measured as a check hashes them, within the file's budget.
    name_hashes names(symbols, hasher_of(hash_function::elf), budget);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (!wanted(symbols, i))
            continue;
        names.hash(i);
        // A symbol whose shndx is 0 is still listed here, with defined false.
        r.symbols.push_back({i, names.name(i), symbols.versions().of(i), symbols.shndx(i) != 0});
    }
    names.settle();
    return r;
}

} // namespace elfhash::cli
