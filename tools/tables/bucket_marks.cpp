// SPDX-License-Identifier: MIT
#include "bucket_marks.hpp"

#include "elf_error.hpp"

namespace elfhash::cli {

void bucket_marks::reach(std::size_t entry, std::uint64_t bucket)
{
    if (from_[entry] == bucket + 1)
        throw elf_error(where_, ": the chain of bucket " + str(bucket) + " loops back to " +
                                    entry_ + " " + str(entry));
    if (from_[entry] != 0)
        throw elf_error(where_, std::string(": ") + entry_ + " " + str(entry) +
                                    " is reached from bucket " + str(from_[entry] - 1) +
                                    " and from bucket " + str(bucket));
    from_[entry] = bucket + 1;
    order_[entry] = reached_++;
}

} // namespace elfhash::cli
