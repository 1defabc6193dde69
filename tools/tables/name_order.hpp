// SPDX-License-Identifier: MIT
// The names a check hashes, put in the order they lie in the string table.
// A GNU table's symbols are sorted by bucket, so that in symbol order each
// name is a jump across the string table and a cache miss, which the
// hashing of a large table waits on, and which fetching a few symbols ahead
// does not hide.  In the string table's order the reads
// go forward, as the processor's own fetching ahead expects.
//
// A counting sort by the granule of the table each name starts in, in two
// passes over the symbols: one counts them, the other places them.  A
// granule is a few cache lines, so the order inside one does not matter.
// Time and memory are linear in the number of symbols, however large the
// string table claims to be.
#ifndef ELFHASH_TOOLS_TABLES_NAME_ORDER_HPP
#define ELFHASH_TOOLS_TABLES_NAME_ORDER_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

namespace elfhash::cli {

class name_order {
public:
    // For at most `symbols` names in a string table of `table_size` bytes.
    name_order(std::uint64_t table_size, std::size_t symbols);

    // The first pass: a name at this offset, inside the table.
    void count(std::uint32_t offset) { ++starts_[granule(offset) + 1]; }
    // Ends the first pass.
    void counted();
    // The second pass: the same names in the same order.  Where this one
    // goes.
    std::uint32_t place(std::uint32_t offset)
    {
        const std::uint32_t p = starts_[granule(offset)]++;
        offsets_[p] = offset;
        return p;
    }
    // The bytes of string table whose names come in any order among
    // themselves: a power of two.
    std::uint64_t granule() const { return std::uint64_t{1} << shift_; }
    // The offsets by place, once placed: the hashing of each may put the
    // name's hash in its place, as the offset is read once.
    std::vector<std::uint32_t> &offsets() { return offsets_; }

private:
    std::size_t granule(std::uint32_t offset) const
    {
        return static_cast<std::size_t>(std::uint64_t{offset} >> shift_);
    }

    unsigned shift_ = 9; // below 64
    std::vector<std::uint32_t> starts_; // of each granule, from the second pass on
    std::vector<std::uint32_t> offsets_;
};

} // namespace elfhash::cli

#endif
