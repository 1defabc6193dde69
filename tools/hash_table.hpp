// SPDX-License-Identifier: MIT
// What every kind of symbol hash table a linker writes answers, whatever its
// layout: a check that each symbol a loader may look up is found through the
// table, and a loader's search for one name.  Each kind lives in a unit of
// its own (sysv_table.cpp, gnu_table.cpp); hash_tables.cpp finds them in a
// file.
#ifndef ELFHASH_TOOLS_HASH_TABLE_HPP
#define ELFHASH_TOOLS_HASH_TABLE_HPP

#include "dynamic_segment.hpp"
#include "elf_file.hpp"
#include "symbol_table.hpp"
#include "version_match.hpp"
#include "work_budget.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace elfcheck {

struct unreachable_symbol {
    std::size_t index;
    std::string_view name;
    std::string version; // as nm -D writes it after the name: "@@GLIBC_2.14", or empty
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
    std::size_t index = 0; // the symbol the search stops at, and the loader takes
    // The symbols of the name the search met and did not take, and why.
    std::vector<version_search::visit> passed_over;

    // Takes the outcome of a search that is over.
    void take(const version_search &search);
};

// The names of a symbol table as one check needs them: hashed by one
// kind's hash function of a zero-terminated name, and measured for the
// report.  A long name that many symbols share (thousands may share one of
// 256 KiB) is hashed and measured once, by its offset, so that the work
// stays linear in the file's size.  One shorter than 256 bytes is hashed
// each time: at most 256 bytes of work for each symbol entry, and cheaper
// than a look-up by offset.
// What the hashing costs is counted against the file's budget.
class check_names {
public:
    using function = std::uint32_t (*)(const char *name);
    check_names(const symbol_table &symbols, function hash_function, work_budget &budget)
        : symbols_(symbols), hash_(hash_function), budget_(budget)
    {
    }
    std::uint32_t hash(std::size_t symbol);
    std::string_view name(std::size_t symbol);
    // Counts what is left uncounted; throws elf_error past the budget.
    void settle()
    {
        budget_.spend(unsettled_);
        unsettled_ = 0;
    }

private:
    static constexpr std::size_t short_name = 256;
    // Bytes hashed are counted in the budget in lumps of this many.
    static constexpr std::uint64_t lump = 64 * 1024;
    void spend(std::uint64_t bytes)
    {
        if ((unsettled_ += bytes) >= lump)
            settle();
    }

    struct long_name {
        std::size_t length;
        std::uint32_t hash;
        bool hashed;
    };
    long_name &long_name_at(std::uint32_t offset, const char *name);

    const symbol_table &symbols_;
    function hash_;
    work_budget &budget_;
    std::uint64_t unsettled_ = 0;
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

// Where a table is, and how reports name it, whichever view found it.
struct table_site {
    extent header;     // its bytes, with the label messages give them
    std::string label; // "section 4 (.hash, SysV)", "DT_GNU_HASH at 0x2a8"
    // Whether a loader searches the table, so that its verdict is the
    // file's; a hash section the dynamic segment does not name is checked
    // only for what it tells other tools.
    bool loaders_use;
};

class hash_table {
public:
    hash_table(const elf_file &file, const table_site &site, const symbol_table &symbols,
               work_budget &budget)
        : file_(file), site_(site), header_(site_.header), symbols_(symbols), budget_(budget)
    {
    }
    virtual ~hash_table() = default;

    const extent &header() const { return header_; }
    const symbol_table &symbols() const { return symbols_; }
    virtual const char *kind() const = 0; // "SysV", "GNU"
    const std::string &label() const { return site_.label; }
    bool loaders_use() const { return site_.loaders_use; }

    // Throws elf_error for a table no loader can use.
    virtual table_report check() const = 0;
    // Each symbol of the query's name that the walk meets is matched by its
    // version as the loader matches it.
    virtual lookup_result lookup(const version_query &query) const = 0;

protected:
    const elf_file &file_;
    table_site site_;
    const extent &header_;
    const symbol_table &symbols_;
    work_budget &budget_;
};

// The hash tables of a file, of every kind, in file order.  Where the file
// has a dynamic segment, the tables it names are the loader's, read from
// their addresses; hash sections it does not name are checked too, as tables
// no loader uses.  A file without one (a relocatable object) has only the
// section headers to go by.
class hash_tables {
public:
    // Throws elf_error if two tables share bytes, or on the first table
    // whose header or symbol table is malformed.
    explicit hash_tables(const elf_file &file);
    const std::vector<std::unique_ptr<hash_table>> &all() const { return tables_; }
    // Where the section headers describe a table of the loader's, or its
    // symbol or string table, otherwise than the dynamic segment does: one
    // line each, "section 4 (.hash) ...".
    const std::vector<std::string> &disagreements() const { return disagreements_; }
    // What the checks of the tables have cost so far.
    const work_budget &budget() const { return budget_; }

private:
    struct source;
    class comparison;
    void loader_sources(const elf_file &file, const dynamic_segment &dynamic,
                        std::vector<source> &sources);
    void section_sources(const elf_file &file, bool dynamic, std::vector<source> &sources);
    void add(const elf_file &file, const source &s);

    // By the offsets and sizes of the symbol and string tables: shared by
    // the tables over the same ones.
    std::map<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>, symbol_table>
        symbol_tables_;
    // By offset and size: shared by the symbol tables over the same one.
    std::map<std::pair<std::uint64_t, std::uint64_t>, string_table> string_tables_;
    // Those of each symbol table, by its key.
    std::map<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>, symbol_versions>
        versions_;
    work_budget budget_;
    std::vector<std::unique_ptr<hash_table>> tables_;
    std::vector<std::string> disagreements_;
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
                   const std::function<void()> &walk, work_budget &budget, table_report &r);

// The hash function of GNU tables: h = h * 33 + c from 5381, 32-bit.
std::uint32_t gnu_hash(const char *name);

// The kinds, for hash_tables.cpp.
std::unique_ptr<hash_table> open_sysv_table(const elf_file &file, const table_site &site,
                                            const symbol_table &symbols, work_budget &budget);
std::unique_ptr<hash_table> open_gnu_table(const elf_file &file, const table_site &site,
                                           const symbol_table &symbols, work_budget &budget);

// How much of the bytes from a table's start its walks read, and the number
// of symbols they reach: what the dynamic segment, which states neither,
// leaves to the table itself.  Throws elf_error for a table whose walks
// cannot end inside those bytes.
struct table_reach {
    std::uint64_t size;
    std::uint64_t symbols;
};
table_reach sysv_table_reach(const elf_file &file, const extent &rest);
table_reach gnu_table_reach(const elf_file &file, const extent &rest);

} // namespace elfcheck

#endif
