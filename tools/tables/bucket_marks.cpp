// SPDX-License-Identifier: MIT
#include "bucket_marks.hpp"

#include "elf_error.hpp"

namespace elfhash::cli {

void bucket_marks::reach(std::size_t symbol, std::uint64_t bucket)
{
    if (from_[symbol] == bucket + 1)
        throw elf_error(where_, ": the chain of bucket " + str(bucket) + " loops back to symbol " +
                                    str(symbol));
    if (from_[symbol] != 0)
        throw elf_error(where_, ": symbol " + str(symbol) + " is reached from bucket " +
                                    str(from_[symbol] - 1) + " and from bucket " + str(bucket));
    from_[symbol] = bucket + 1;
    order_[symbol] = reached_++;
}

} // namespace elfhash::cli
