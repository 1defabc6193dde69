// SPDX-License-Identifier: MIT
#include "core_file.hpp"

namespace elfhash::cli {

namespace {

constexpr std::uint64_t et_core = 4;

} // namespace

bool is_core_file(const elf_file &file)
{
    return file.read(16, 2) == et_core; // e_type, at 16 in both classes
}

} // namespace elfhash::cli
