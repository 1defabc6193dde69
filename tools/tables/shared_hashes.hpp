// SPDX-License-Identifier: MIT
// The hashes of a symbol table's names by a second function, made while a
// table of one kind is checked, for the check of a table of another kind
// over the same symbol table: linkers write a SysV and a GNU table over one
// .dynsym, and each name is then read once for both, which is most of the
// second check's cost.  A file's tables are checked one after another.
#ifndef ELFHASH_TOOLS_TABLES_SHARED_HASHES_HPP
#define ELFHASH_TOOLS_TABLES_SHARED_HASHES_HPP

#include "hash_function.hpp"
#include "symbol_table.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace elfhash::cli {

// Which symbols a check hashes: symbol_filter of hash_table.hpp.
using hashed_symbols = bool (*)(const symbol_table &symbols, std::size_t i);

class shared_hashes {
public:
    // A table over the symbol table hashes its names by f.
    void add(name_hash f);
    // The hashes by f of the symbols `wanted` accepts, made by the check of
    // another table, if they were; taken once.
    std::optional<std::vector<std::uint32_t>> take(name_hash f, hashed_symbols wanted);
    // Whether take(f, wanted) would give them.
    bool made(name_hash f, hashed_symbols wanted) const;
    // What a check by f should hash by too: a function of a table checked
    // later, whose hashes are not made yet.
    std::optional<name_hash> also(name_hash f) const;
    // Keeps the hashes by f that a check made beside its own.
    void keep(name_hash f, hashed_symbols wanted, std::vector<std::uint32_t> hashes);

private:
    struct entry {
        name_hash function;
        bool made = false, taken = false;
        hashed_symbols wanted = nullptr;
        std::vector<std::uint32_t> hashes;
    };
    entry *find(name_hash f);
    const entry *find(name_hash f) const;

    std::vector<entry> functions_;
};

} // namespace elfhash::cli

#endif
