// SPDX-License-Identifier: MIT
// What GNU hash tables and MIPS xhash tables share: the header, the Bloom
// filter, the buckets and the chain words, and the walk of one name through
// them (gnu_table.hpp describes the layout).  The runs of the buckets hold
// entries: a GNU table's are the symbols themselves; a MIPS xhash table's
// are positions of its own order, each naming its symbol through a
// translation entry.  One unit reads both, so that the two kinds cannot
// drift apart where the loader reads them alike.
#ifndef ELFHASH_TOOLS_TABLES_GNU_LAYOUT_HPP
#define ELFHASH_TOOLS_TABLES_GNU_LAYOUT_HPP

#include <elfhash/gnu_view.hpp>

#include "chain_forest.hpp"
#include "hash_table.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace elfhash::cli {

// The view of the GNU layout at the start of `table`'s bytes, whose
// header and chain words the engine reads (elfhash/gnu_view.hpp); throws
// elf_error for a header no loader accepts, or one whose Bloom filter and
// buckets do not fit in the table.
elfhash::gnu_view open_gnu_layout(const elf_file &file, const extent &table);
// The offset of the chain words in a table of this view.
std::uint64_t chains_offset(const elfhash::gnu_view &view);

// How messages name the entries of the runs: "symbol" and "symbol index",
// or "position" and "position".
struct gnu_entries {
    const char *one;
    const char *index;
};

class gnu_layout_table : public hash_table {
public:
    name_walk walk(std::string_view name,
                   const std::function<bool(std::size_t)> &meet) const final;
    void show_contents(table_contents &out) const final;

protected:
    // Throws elf_error for a header no loader accepts, or a symoffset past
    // the symbol table.
    gnu_layout_table(const elf_file &file, const extent &table, const symbol_table &symbols,
                     work_budget &budget, gnu_entries entries);

    // The symbol of entry i, whose chain word matches the hash a walk of
    // bucket b looks for; throws elf_error for one outside the symbol table.
    virtual std::size_t symbol_of(std::uint64_t b, std::size_t i) const = 0;

    // The steps of every walk, on the view's (elfhash/gnu_view.hpp), with
    // the entries bounded by the symbol table, are inline; their errors,
    // which name the bucket walked, are made out of line.
    bool in_bloom(std::uint32_t h) const { return view_.in_bloom(h); }
    // The first entry of bucket b, or 0.
    std::size_t first(std::uint64_t b) const
    {
        const elfhash::gnu_view::step s = view_.run_start(b, symbols_.size());
        if (s.error != elfhash::table_error::none)
            bucket_out_of_range(b, s.next);
        return static_cast<std::size_t>(s.next);
    }
    // The entry after i in the run of bucket b, or 0 after its last.
    std::size_t next(std::uint64_t b, std::size_t i) const
    {
        const elfhash::gnu_view::step s = view_.run_next(i, symbols_.size());
        if (s.error != elfhash::table_error::none)
            run_broken(b, i, s.error);
        return static_cast<std::size_t>(s.next);
    }
    // Whether the chain word of entry i, in the walk of bucket b, matches
    // the hash h.
    bool matches(std::uint64_t b, std::size_t i, std::uint32_t h) const
    {
        if (!view_.has_chain(i))
            run_broken(b, i, elfhash::table_error::chain_past_table);
        return (view_.chain(i) | 1) == (h | 1);
    }
    // Walks the run of every bucket into runs, counts the runs' lengths in
    // r, and says there which runs join.
    void walk_runs(chain_forest &runs, table_report &r) const;
    // The words of the table's own order after the chain words: a MIPS
    // xhash table's translation.
    virtual void show_translation(table_contents &) const {}
    // Writes to out, a copy of the table's bytes, the table that the
    // engine builds (elfhash/gnu_builder.hpp) of the same shape, for the
    // entries from first on (first at least 1), whose hashes are these,
    // in order, each bucket's entries together: its Bloom filter, bucket
    // words and their chain words.
    void build_runs(unsigned char *out, std::size_t first,
                    const std::vector<std::uint32_t> &hashes) const;
    chain_forest runs() const
    {
        return chain_forest(symbols_.size(), view_.nbuckets(), header_.where, entries_.one);
    }

    [[noreturn]] void bucket_out_of_range(std::uint64_t b, std::uint64_t i) const;
    [[noreturn]] void run_broken(std::uint64_t b, std::size_t i, elfhash::table_error e) const;

    const unsigned char *bytes_;
    // The table as the engine reads it: its header, Bloom filter, buckets
    // and chain words.
    elfhash::gnu_view view_;
    const gnu_entries entries_;
};

} // namespace elfhash::cli

#endif
