// SPDX-License-Identifier: MIT
#include "standard_streams.hpp"

#include "standard_output.hpp"

#include <cstdio>

namespace elfhash::cli {

// Output text goes through print, while error text bypasses it with fwrite, so err has to flush
// the held output first.
void standard_streams::out(std::string_view text)
{
    print(text);
}

void standard_streams::err(std::string_view text)
{
    flush_output();
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void standard_streams::flush()
{
    if (replaces_ || output_is_read_as_it_comes())
        flush_output();
}

} // namespace elfhash::cli
