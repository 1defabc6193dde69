// SPDX-License-Identifier: MIT
// A table's own words and the runs of its buckets, as a dump shows them:
// hash_table::show_contents hands them, in the table's order, to a
// table_contents.  The header's counts come first, then each array of
// words, then each bucket's entries as the walks of the check meet them.
#ifndef ELFHASH_TOOLS_TABLES_TABLE_CONTENTS_HPP
#define ELFHASH_TOOLS_TABLES_TABLE_CONTENTS_HPP

#include "region.hpp"

#include <cstddef>
#include <cstdint>

namespace elfhash::cli {

// The header words, and what the arrays after them hold.
struct table_header {
    hash_format format = hash_format::sysv;
    std::uint64_t nbuckets = 0; // SysV nbucket
    std::uint64_t nchain = 0;   // SysV
    std::uint64_t symoffset = 0, bloom_size = 0, bloom_shift = 0; // GNU and MIPS xhash
    unsigned bloom_word_size = 0; // bytes: the class's address size
    // The chain words shown: SysV nchain; GNU those of the symbols from
    // symoffset on that the table's bytes hold; MIPS xhash one per position
    // (and as many translation entries).
    std::uint64_t chain_words = 0;
};

enum class word_array : unsigned char {
    bloom,       // GNU, MIPS xhash: words of bloom_word_size bytes
    buckets,     // the first entry of each bucket, or 0
    chains,      // SysV: the next symbol; GNU, MIPS xhash: the hash, bit 0 the run's end
    translation, // MIPS xhash: the symbol of each position
    count_       // not an array
};

class table_contents {
public:
    virtual ~table_contents() = default;
    virtual void header(const table_header &h) = 0;
    // Word `index` of an array.  The chain words and translation entries of
    // a GNU or MIPS xhash table are indexed by their entry, from symoffset.
    virtual void word(word_array array, std::uint64_t index, std::uint64_t value) = 0;
    // Entry `entry` of bucket b's run names symbol `symbol`: a SysV or GNU
    // table's entries are the symbols, a MIPS xhash table's are positions.
    virtual void entry(std::uint64_t bucket, std::size_t entry, std::size_t symbol) = 0;
    // Bucket b's walk goes on from `entry` as an earlier bucket's walk did:
    // their chains join there, and the entries from it on were shown.
    virtual void joins(std::uint64_t bucket, std::size_t entry) = 0;
};

} // namespace elfhash::cli

#endif
