// SPDX-License-Identifier: MIT
// The walks of a table as the forest its chains make: each entry's next (a
// SysV chain word, or in a GNU or MIPS xhash run the entry after it, up to
// the one marked last) is its parent, and the walk from a bucket runs from
// the bucket's entry up to a root.  The chains or runs of two buckets may
// join, which no linker writes but every loader walks: a walk stops where an earlier one
// went on, so that all of them together read each chain word once however
// many buckets share it, and a walk that meets a symbol twice loops.  Which
// symbols a bucket's walk meets is then which are on the path from its
// first symbol: an ancestor test, by the order of a depth-first tour.
#ifndef ELFHASH_TOOLS_TABLES_CHAIN_FOREST_HPP
#define ELFHASH_TOOLS_TABLES_CHAIN_FOREST_HPP

#include "hash_table.hpp"
#include "region.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace elfhash::cli {

class chain_forest {
public:
    // Where two buckets' chains join: the later bucket's walk meets the
    // symbol the earlier one's met.
    struct join {
        std::uint64_t bucket, other;
        std::size_t symbol;
    };

    // where: the table, as messages name it; entry: what messages call an
    // entry ("symbol", "position").  Throws elf_error for more entries than
    // a table's 32-bit words count.
    chain_forest(std::size_t entries, std::uint64_t buckets, const region &where,
                 const char *entry = "symbol");

    // The walk from bucket b (walked in increasing order), whose first
    // symbol is head (0: none); next(i) gives the symbol after i, or 0.
    // Returns the walk's length.  Throws elf_error if it loops.
    template <class Next>
    std::size_t walk(std::uint64_t b, std::size_t head, Next next)
    {
        path_.clear();
        std::size_t i = head;
        while (i != 0 && from_[i] == 0) {
            from_[i] = static_cast<std::uint32_t>(b + 1);
            path_.push_back(static_cast<std::uint32_t>(i));
            i = next(i);
        }
        if (i != 0 && from_[i] == b + 1)
            refuse_loop(b, i);
        if (i != 0) {
            if (joined_.empty())
                first_join_ = join{b, from_[i] - 1u, i};
            joined_.push_back({static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(i)});
        }
        std::uint32_t depth = i == 0 ? 0 : depth_[i];
        for (auto p = path_.rbegin(); p != path_.rend(); ++p)
            depth_[*p] = ++depth;
        return head == 0 ? 0 : depth_[head];
    }

    // After the walks: the tour that the ancestor tests read, where chains
    // join, and the heads of the buckets' walks it starts from.
    void finish();

    // Whether the walk from bucket b meets symbol i.  Where no chains join,
    // as linkers write them, each symbol is met by one walk at most, the
    // one that met it first, and no tour is needed.
    bool meets(std::uint64_t b, std::size_t i) const
    {
        if (joined_.empty())
            return from_[i] == b + 1;
        const std::size_t h = heads_[static_cast<std::size_t>(b)];
        if (h == 0 || depth_[i] == 0)
            return false;
        return enter_[i] <= enter_[h] && leave_[h] <= leave_[i];
    }
    // Whether any walk meets symbol i.
    bool reached(std::size_t i) const { return depth_[i] != 0; }
    // Of two symbols one walk meets, the one it meets first has the lower.
    std::size_t order(std::size_t i) const { return depth_.size() - depth_[i]; }

    // That chains join, which no linker writes, if any do.
    std::optional<table_oddity> joined() const
    {
        if (!first_join_)
            return std::nullopt;
        return table_oddity{table_oddity::kind::chains_join, joined_.size(), first_join_->bucket,
                            first_join_->other, first_join_->symbol, 0};
    }

private:
    [[noreturn]] void refuse_loop(std::uint64_t b, std::size_t i) const;

    // A walk that went on where an earlier one did: its bucket, and the
    // symbol it met there.
    struct joined_walk {
        std::uint32_t bucket, symbol;
    };

    region where_;
    const char *entry_;
    std::size_t buckets_;
    // What the walks keep of each symbol, where no chains join: each
    // symbol's next, and each bucket's first symbol, are then of no test,
    // and finish() finds them from these where they are.
    std::vector<std::uint32_t> from_;  // bucket + 1 of the walk that met it first, or 0
    std::vector<std::uint32_t> depth_; // the symbols from it to the end of its chain; 0: not met
    std::vector<joined_walk> joined_;
    // Where chains join: each bucket's first symbol, and the tour.
    std::vector<std::uint32_t> heads_, enter_, leave_;
    std::vector<std::uint32_t> path_;
    std::optional<join> first_join_;
};

} // namespace elfhash::cli

#endif
