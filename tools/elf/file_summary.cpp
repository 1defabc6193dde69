// SPDX-License-Identifier: MIT
#include "file_summary.hpp"

#include "dynamic_segment.hpp"

#include <cstring>

namespace elfhash::cli {

namespace {

std::optional<std::string_view> soname_in(const elf_file &file)
{
    const dynamic_segment dynamic(file);
    if (!dynamic.has(dt::soname) || !dynamic.has(dt::strtab) || !dynamic.has(dt::strsz))
        return std::nullopt;
    const std::uint64_t offset = dynamic.value(dt::soname), size = dynamic.value(dt::strsz);
    if (offset >= size)
        return std::nullopt;
    const extent strings = dynamic.map(dt::strtab, size);
    const char *at = reinterpret_cast<const char *>(file.contents(strings)) + offset;
    const void *end = std::memchr(at, 0, static_cast<std::size_t>(size - offset));
    if (end == nullptr)
        return std::nullopt;
    return std::string_view(at, static_cast<std::size_t>(static_cast<const char *>(end) - at));
}

// The exception stops here, so that no caller assigns the result of a
// call that throws: g++ 12 at -O2 builds such a result in its destination,
// and drops the destination's earlier store, so that the optional was left
// unset (its flag whatever the stack held) when the call threw.
std::optional<std::string_view> soname_of(const elf_file &file)
{
    try {
        return soname_in(file);
    } catch (const elf_error &) {
        // The check of the dynamic segment says what is wrong with it.
        return std::nullopt;
    }
}

} // namespace

file_summary summary_of(const elf_file &file)
{
    file_summary s;
    s.is64 = file.is64();
    s.big_endian = file.big_endian();
    s.machine = file.machine();
    s.soname = soname_of(file);
    return s;
}

} // namespace elfhash::cli
