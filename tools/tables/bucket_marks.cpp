// SPDX-License-Identifier: MIT
#include "bucket_marks.hpp"

#include "elf_error.hpp"

namespace elfhash::cli {

bucket_marks::bucket_marks(std::size_t entries, const region &where, const char *entry)
    : where_(where), entry_(entry)
{
    // Comes before the allocations, so a count that is refused costs no memory.
    if (entries > UINT32_MAX)
        throw elf_error(where, std::string(": ") + str(entries) + " " + entry +
                                   "s, more than the table's 32-bit words count");
    from_.assign(entries, 0);
    order_.reset(new std::uint32_t[entries]);
}

// Expects an entry already reached. If from_ holds 3, bucket 2 came first: bucket 2 again means a
// loop, and bucket 4 means two chains that share the entry.
void bucket_marks::refuse(std::size_t entry, std::uint64_t bucket) const
{
    if (from_[entry] == bucket + 1)
        throw elf_error(where_, ": the chain of bucket " + str(bucket) + " loops back to " +
                                    entry_ + " " + str(entry));
    throw elf_error(where_, std::string(": ") + entry_ + " " + str(entry) +
                                " is reached from bucket " + str(from_[entry] - 1) +
                                " and from bucket " + str(bucket));
}

} // namespace elfhash::cli
