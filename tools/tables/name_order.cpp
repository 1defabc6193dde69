// SPDX-License-Identifier: MIT
#include "name_order.hpp"

namespace elfhash::cli {

name_order::name_order(std::uint64_t table_size, std::size_t symbols)
{
    // Granules of 512 bytes, or larger, so that there are no more of them
    // than a quarter of the symbols: the counts take a byte a symbol.
    while (shift_ < 63 && (table_size >> shift_) > symbols / 4)
        ++shift_;
    starts_.resize(static_cast<std::size_t>(table_size >> shift_) + 2);
}

void name_order::counted()
{
    for (std::size_t g = 1; g < starts_.size(); ++g)
        starts_[g] += starts_[g - 1];
    offsets_.resize(starts_.back());
}

} // namespace elfhash::cli
