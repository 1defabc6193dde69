// SPDX-License-Identifier: MIT
// What every kind of symbol hash table a linker writes answers, whatever its
// layout: a check that each symbol a loader may look up is found through the
// table, and a loader's search for one name.  Each kind lives in a unit of
// its own (sysv_table.cpp, gnu_table.cpp); hash_tables.cpp finds them in a
// file.
#ifndef ELFHASH_TOOLS_HASH_TABLE_HPP
#define ELFHASH_TOOLS_HASH_TABLE_HPP

#include "elf_file.hpp"
#include "symbol_table.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace elfcheck {

struct unreachable_symbol {
    std::size_t index;
    std::string_view name;
    std::uint32_t hash;
    int hash_digits;      // printed in hex: 7 for SysV's 28 bits, 8 for GNU's 32
    std::uint64_t bucket; // where a lookup looks for it
    const char *reason;   // why the lookup misses it
};

struct table_report {
    std::size_t symbols_checked = 0;
    std::uint64_t buckets = 0;
    std::size_t longest_chain = 0;
    // chain_lengths[n] is the number of buckets whose chain has n symbols.
    std::vector<std::uint64_t> chain_lengths;
    std::vector<unreachable_symbol> unreachable;

    void count_chain(std::size_t length);
};

struct lookup_result {
    std::uint32_t hash = 0;
    int hash_digits = 8;
    std::uint64_t bucket = 0;
    std::size_t compared = 0; // chain entries the search compared
    bool filtered = false; // the Bloom filter rules the name out
    bool found = false;
    std::size_t index = 0; // the symbol found
};

// The names of a symbol table as one check needs them: hashed by one
// kind's hash function of a zero-terminated name, and measured for the
// report.  A long name that many symbols share (thousands may share one of
// 256 KiB) is hashed and measured once, by its offset, so that the work
// stays linear in the file's size.  One shorter than 256 bytes is hashed
// each time: at most 256 bytes of work for each symbol entry, and cheaper
// than a look-up by offset.
class check_names {
public:
    using function = std::uint32_t (*)(const char *name);
    check_names(const symbol_table &symbols, function hash_function)
        : symbols_(symbols), hash_(hash_function)
    {
    }
    std::uint32_t hash(std::size_t symbol);
    std::string_view name(std::size_t symbol);

private:
    static constexpr std::size_t short_name = 256;

    struct long_name {
        std::size_t length;
        std::uint32_t hash;
        bool hashed;
    };
    long_name &long_name_at(std::uint32_t offset, const char *name);

    const symbol_table &symbols_;
    function hash_;
    std::unordered_map<std::uint32_t, long_name> long_names_; // by offset
};

// Which bucket's walk reached each symbol of a table.  A symbol is reached
// from one bucket at most: a SysV chain[] gives each symbol one successor,
// and GNU runs are disjoint, so a second bucket reaching a symbol would walk
// the same symbols again, and a bucket reaching it twice loops.  Refusing
// both keeps all the walks of a table together linear in its size.
class bucket_marks {
public:
    bucket_marks(std::size_t symbols, const std::string &where) : from_(symbols, 0), where_(where) {}
    // Throws elf_error if symbol was reached before.
    void reach(std::size_t symbol, std::uint64_t bucket);
    bool reached_from(std::size_t symbol, std::uint64_t bucket) const
    {
        return from_[symbol] == bucket + 1;
    }

private:
    std::vector<std::uint64_t> from_; // bucket + 1, or 0
    const std::string &where_;
};

class hash_table {
public:
    hash_table(const elf_file &file, const section &header, const symbol_table &symbols)
        : file_(file), header_(header), symbols_(symbols)
    {
    }
    virtual ~hash_table() = default;

    const section &header() const { return header_; }
    const symbol_table &symbols() const { return symbols_; }
    virtual const char *kind() const = 0; // "SysV", "GNU"

    // Throws elf_error for a table no loader can use.
    virtual table_report check() const = 0;
    virtual lookup_result lookup(std::string_view name) const = 0;

protected:
    const elf_file &file_;
    section header_;
    const symbol_table &symbols_;
};

// The hash tables of a file, of every kind, in section order.
class hash_tables {
public:
    // Throws elf_error if two tables share bytes, or on the first table
    // whose header or symbol table is malformed.
    explicit hash_tables(const elf_file &file);
    const std::vector<std::unique_ptr<hash_table>> &all() const { return tables_; }

private:
    std::map<std::size_t, symbol_table> symbol_tables_; // by section; shared by tables
    std::vector<std::unique_ptr<hash_table>> tables_;
};

// What a kind's check asks of each symbol that a lookup may ask for.
struct symbol_rule {
    bool (symbol_table::*wanted)(std::size_t) const; // which symbols those are
    check_names::function hash;
    int hash_digits;
    std::uint64_t buckets;
    // Why a lookup of symbol i, of hash h and so bucket b, misses it;
    // nullptr when the lookup finds it.  Called from several threads.
    std::function<const char *(std::size_t i, std::uint32_t h, std::uint64_t b)> miss;
};

// For the kinds' checks: runs walk(), the walk of the buckets, and applies
// the rule to every symbol once it is done.  The names are hashed in chunks
// meanwhile, several at once on threads of their own, as hashing is most of
// a check's work.  What the rule finds is added to r in symbol order.  An
// error of the walk is thrown first, then the first of the symbols'.
void check_symbols(const symbol_table &symbols, const symbol_rule &rule,
                   const std::function<void()> &walk, table_report &r);

// The hash function of GNU tables: h = h * 33 + c from 5381, 32-bit.
std::uint32_t gnu_hash(const char *name);

// The kinds, for hash_tables.cpp.
std::unique_ptr<hash_table> open_sysv_table(const elf_file &file, const section &header,
                                            const symbol_table &symbols);
std::unique_ptr<hash_table> open_gnu_table(const elf_file &file, const section &header,
                                           const symbol_table &symbols);

} // namespace elfcheck

#endif
