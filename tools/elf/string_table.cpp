// SPDX-License-Identifier: MIT
#include "string_table.hpp"

namespace elfhash::cli {

string_table::string_table(const elf_file &file, const extent &where_)
    : where(where_), bytes(file.contents(where_))
{
    for (std::uint64_t end = where.size; end > 0; --end) {
        if (bytes[end - 1] == 0) {
            terminated_below = end;
            break;
        }
    }
}

} // namespace elfhash::cli
