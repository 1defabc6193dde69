// SPDX-License-Identifier: MIT
// What every kind of symbol hash table a linker writes answers, whatever its
// layout: the check that each symbol a loader may look up is found through
// the table, the walk a loader's search for one name makes, and the table
// the file's symbols call for, rebuilt in the same bytes.  Each kind is a
// unit of its own (sysv_table.cpp, gnu_table.cpp, mips_xhash_table.cpp, the
// last two sharing gnu_layout.cpp) behind this one interface;
// table_formats.hpp lists them.  Which symbols a loader may look up, and
// which one of a name it takes, are the loader's rules, not the table's:
// they are given to the check and to the walk.
#ifndef ELFHASH_TOOLS_TABLES_HASH_TABLE_HPP
#define ELFHASH_TOOLS_TABLES_HASH_TABLE_HPP

#include "elf_file.hpp"
#include "extent.hpp"
#include "hash_format.hpp"
#include "hash_function.hpp"
#include "processors.hpp"
#include "shared_hashes.hpp"
#include "symbol_table.hpp"
#include "table_contents.hpp"
#include "work_budget.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace elfhash::cli {

// Why a lookup of a symbol misses it.
enum class miss_reason : unsigned char {
    not_in_chain,        // SysV: not in its bucket's chain
    below_symoffset,     // GNU: below symoffset, where no lookup looks
    bloom_clear,         // GNU: its Bloom filter bits are clear
    not_in_run,          // GNU: not in its bucket's run
    chain_word_mismatch, // GNU: its chain word does not match its hash
    no_translation,      // MIPS xhash: no translation entry names it
    past_nchain,         // SysV: at or past nchain, where no chain reaches
    past_chain_words,    // GNU: past the table's chain words, where no run reaches
    // The walk meets it, but a lookup of it stops first at another symbol
    // of its name (stopped_at), by the loader's rule:
    ended_earlier,       // which ends the search with nothing
    taken_earlier,       // which the lookup returns instead
    // Every walk may meet it, but its version's record keeps each lookup
    // from taking it, through any table:
    version_hash_wrong,  // the version's hash is not its name's: no lookup
                         // by version takes it (and one of its name alone
                         // only when it is not hidden)
    version_base,        // hidden, at a version other than 1 flagged
                         // VER_FLG_BASE, which no lookup by version asks for
    count_               // not a reason
};

struct unreachable_symbol {
    std::size_t index;
    std::string_view name; // its bytes, whole
    symbol_version version;
    bool defined;          // st_shndx is not SHN_UNDEF
    std::uint32_t hash;
    std::uint64_t bucket;  // where a lookup looks for it
    miss_reason reason;
    std::size_t stopped_at = 0; // for ended_earlier and taken_earlier
    symbol fields{};            // its entry: value, size, binding, type, section
};

// A symbol that the walks meet, compared by name, and where: walks are
// made bucket after bucket, and order counts the symbols they meet, so
// that of two symbols of one name (and so of one bucket) the walk meets
// the one of lower order first.
struct met_symbol {
    std::size_t index;
    std::uint32_t hash;
    std::size_t order;
};

// What no linker writes in a table, which every loader's walk of it
// survives, finding what it should: a finding beside the table's verdict,
// not a fault of the file.
struct table_oddity {
    enum class kind : unsigned char {
        chains_join,         // SysV: `count` buckets' chains join an earlier
                             // bucket's; the first, `bucket`, meets `symbol`
                             // of the chain of bucket `other`
        nchain_past_symbols, // SysV: nchain, `count`, is more than the
                             // `symbols` entries of its symbol table
        names_unread,        // `count` symbols that no walk meets, the first
                             // `symbol`, have names that cannot be read
        count_               // not a kind
    };
    kind what;
    std::uint64_t count = 0;
    std::uint64_t bucket = 0, other = 0, symbol = 0; // chains_join, names_unread
    std::uint64_t symbols = 0;                       // nchain_past_symbols
};

struct table_report {
    hash_function function = hash_function::elf;
    std::size_t symbols_checked = 0;
    std::uint64_t buckets = 0;
    std::size_t longest_chain = 0;
    // chain_lengths[n] is the number of buckets whose chain has n symbols.
    std::vector<std::uint64_t> chain_lengths;
    std::vector<unreachable_symbol> unreachable; // in symbol order
    std::vector<table_oddity> oddities;
    // Of the symbols `compared` accepts that a lookup of their name meets,
    // in symbol order, those whose hash another of them may share: for the
    // loader's rule of which of a name it takes.
    std::vector<met_symbol> met;

    // Inline, as the walks count every bucket's.
    void count_chain(std::size_t length)
    {
        if (length >= chain_lengths.size())
            chain_lengths.resize(length + 1, 0);
        ++chain_lengths[length];
        longest_chain = std::max(longest_chain, length);
    }
};

// The outcome of a walk of one name's chain.
struct name_walk {
    std::uint32_t hash = 0;
    std::uint64_t bucket = 0;
    std::size_t compared = 0; // chain entries the walk compared
    bool filtered = false;    // the Bloom filter rules the name out
};

// A test of symbols; cheap, and called from several threads.
using symbol_filter = bool (*)(const symbol_table &symbols, std::size_t i);

// What a check asks of every symbol, as bits, with its entry read once.
enum symbol_class : unsigned char { class_compared = 1, class_wanted = 2 };
using symbol_classifier = unsigned char (*)(const symbol_table &symbols, std::size_t i);

// Why a table cannot be rebuilt in its own bytes.  A rebuild keeps the
// table's place, size and counts, and the symbol table as it is: the symbols
// must already be where the format can hash them.
struct rebuild_refusal {
    enum class reason : unsigned char {
        below_symoffset,  // GNU: a symbol a lookup may return is below symoffset
        past_chains,      // GNU: it has no chain word: the table's room ends before it
        runs_not_grouped, // GNU: the symbols from symoffset on are not grouped by bucket
        no_translation,   // MIPS xhash: no translation entry names it, and each names
                          // another symbol
        past_nchain,      // SysV: it is at or past nchain, where no chain reaches
        stops_earlier,    // a lookup of it stops first at another symbol of its name
                          // (limit), which the file's order puts first
        version_record,   // its version's record hides it from every lookup,
                          // which no table changes
        count_            // not a reason
    };
    reason why;
    std::size_t symbol;       // the symbol in the way
    // below_symoffset: symoffset; past_chains: the first symbol with no
    // chain word; past_nchain: nchain; stops_earlier: the symbol the lookup
    // stops at.
    std::uint64_t limit = 0;
    // runs_not_grouped: the symbol's bucket, and the last symbol of that
    // bucket's earlier run.
    std::uint64_t bucket = 0;
    std::size_t run_end = 0;
};

// What the loader's rule asks of a table's check: that every symbol
// `classify` marks class_wanted (those a lookup can return) is found; and
// where the walks meet each symbol it marks class_compared (those a lookup
// compares further once it has their name, and may stop at), so that the
// rule can tell which of a name a lookup takes.  class_wanted comes only
// with class_compared.  `compared` is the same test as class_compared:
// the hashes a check shares with the other tables are those of the
// symbols it accepts.
struct check_rule {
    symbol_classifier classify;
    symbol_filter compared;
};

class hash_table {
public:
    hash_table(const elf_file &file, const extent &header, const symbol_table &symbols,
               work_budget &budget)
        : file_(file), header_(header), symbols_(symbols), budget_(budget)
    {
    }
    virtual ~hash_table() = default;
    hash_table(const hash_table &) = delete;
    hash_table &operator=(const hash_table &) = delete;

    virtual hash_format format() const = 0;
    // The hash function of its format (table_formats.hpp).
    hash_function function() const;
    const extent &header() const { return header_; }
    const symbol_table &symbols() const { return symbols_; }
    // The hashes this table's checks share with the other tables over its
    // symbol table; they must outlive the table.
    void share_hashes(shared_hashes &shared) { shared_ = &shared; }
    // The threads its checks may take: by default, the calling one alone.
    void share_threads(const thread_share &threads) { threads_ = threads; }
    const thread_share &threads() const { return threads_; }
    // What the file's checks have cost: work on its names beyond the
    // tables' own counts against it too.
    work_budget &budget() const { return budget_; }

    // Checks that every symbol rule.classify marks wanted is found, and
    // lists those it marks compared that are met; throws elf_error for a table
    // no loader can use.
    virtual table_report check(const check_rule &rule) const = 0;
    // The walk a loader's lookup of name makes: meet(i) is called for each
    // symbol of that name the walk compares, in its order, until it
    // returns false.  Throws elf_error for a chain no loader can walk.
    virtual name_walk walk(std::string_view name,
                           const std::function<bool(std::size_t)> &meet) const = 0;
    // Writes the table that its symbol table calls for to out, a copy of
    // the room bytes from the table's start (at least header().size; more
    // where the file says the table has more): the same place and counts,
    // every symbol found where a lookup of its name looks.  When that cannot
    // be, because of a symbol that `wanted` accepts, says why, and what out
    // holds is not to be used.  Throws elf_error for a symbol whose name
    // cannot be read.
    virtual std::optional<rebuild_refusal> rebuild(symbol_filter wanted, unsigned char *out,
                                                   std::uint64_t room) const = 0;
    // Hands out the table's words, then each bucket's entries by the walks
    // the check makes, refusing what it refuses: an entry reached twice
    // throws elf_error, so that what is shown is linear in the table.
    virtual void show_contents(table_contents &out) const = 0;

protected:
    const elf_file &file_;
    const extent header_;
    const symbol_table &symbols_;
    work_budget &budget_;
    shared_hashes *shared_ = nullptr;
    thread_share threads_;
};

// How much of the bytes from a table's start its walks read, and the number
// of symbols they reach: what the dynamic segment leaves to the table
// itself, as it states neither (but on MIPS, whose DT_MIPS_SYMTABNO counts
// the symbols).
struct table_reach {
    std::uint64_t size;
    std::uint64_t symbols;
};

} // namespace elfhash::cli

#endif
