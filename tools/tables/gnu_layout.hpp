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

// The four header words, checked, and where the buckets and chains start.
struct gnu_header {
    std::uint64_t nbuckets = 0, symoffset = 0, bloom_size = 0, bloom_shift = 0;
    std::size_t bloom_bits;                // C
    std::uint64_t buckets = 0, chains = 0; // offsets in the table

    // Of the hash h, the Bloom word (h / C) % bloom_size, and the two bits
    // of it, h % C and (h >> bloom_shift) % C.  C and bloom_size are powers
    // of two, so that each / is a shift and each % a mask: a lookup asks
    // this of every symbol.
    std::size_t bloom_word(std::uint32_t h) const
    {
        return static_cast<std::size_t>((h >> c_shift_) & (bloom_size - 1));
    }
    std::uint64_t bloom_mask(std::uint32_t h) const
    {
        const std::uint32_t c = static_cast<std::uint32_t>(bloom_bits - 1);
        return std::uint64_t{1} << (h & c) | std::uint64_t{1} << ((h >> bloom_shift) & c);
    }

    // Throws elf_error for a header no loader accepts, or one whose Bloom
    // filter and buckets do not fit in the table.
    gnu_header(const elf_file &file, const extent &table, const unsigned char *bytes);

private:
    unsigned c_shift_; // log2 C
};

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

    std::uint32_t word(std::uint64_t offset) const
    {
        return static_cast<std::uint32_t>(file_.read(bytes_ + offset, 4));
    }
    // The accessors of every entry a walk reaches are inline; their errors
    // are made out of line.
    // The Bloom test is the public engine's (elfhash/gnu_view.hpp).
    bool in_bloom(std::uint32_t h) const { return view_.in_bloom(h); }
    // The first entry of bucket b, or 0; throws if out of range.
    std::size_t first(std::uint64_t b) const
    {
        const std::uint32_t i = word(h_.buckets + 4 * b);
        if (i != 0 && (i < h_.symoffset || i >= symbols_.size()))
            bucket_out_of_range(b, i);
        return i;
    }
    // The chain word of entry i, in the walk of bucket b; throws unless it
    // is inside the table.
    std::uint32_t chain(std::uint64_t b, std::size_t i) const
    {
        if (i - h_.symoffset >= chain_words_)
            chain_past_table(b, i);
        return word(h_.chains + 4 * (i - h_.symoffset));
    }
    // Whether entry i is its bucket's last; throws at the end of the
    // symbol table.
    bool last(std::uint64_t b, std::size_t i) const
    {
        if ((chain(b, i) & 1) != 0)
            return true;
        if (i + 1 == symbols_.size())
            chain_without_mark(b);
        return false;
    }
    bool matches(std::uint64_t b, std::size_t i, std::uint32_t h) const
    {
        return (chain(b, i) | 1) == (h | 1);
    }
    // Walks the run of every bucket into runs, counts the runs' lengths in
    // r, and says there which runs join.
    void walk_runs(chain_forest &runs, table_report &r) const;
    // The words of the table's own order after the chain words: a MIPS
    // xhash table's translation.
    virtual void show_translation(table_contents &) const {}
    // Writes to out, a copy of the table's bytes, the Bloom filter, the
    // bucket words and the chain words of the entries from first on, whose
    // hashes are these, in order, each bucket's entries together.
    void write_runs(unsigned char *out, std::size_t first,
                    const std::vector<std::uint32_t> &hashes) const;
    chain_forest runs() const
    {
        return chain_forest(symbols_.size(), h_.nbuckets, header_.where, entries_.one);
    }

    [[noreturn]] void bucket_out_of_range(std::uint64_t b, std::uint32_t i) const;
    [[noreturn]] void chain_past_table(std::uint64_t b, std::size_t i) const;
    [[noreturn]] void chain_without_mark(std::uint64_t b) const;

    const unsigned char *bytes_;
    const gnu_header h_;
    // The same header, as the engine's view reads it.
    elfhash::gnu_view view_;
    // The chain words there are: a GNU table may leave out those of
    // trailing symbols that no bucket reaches.
    std::uint64_t chain_words_;
    const gnu_entries entries_;
};

} // namespace elfhash::cli

#endif
