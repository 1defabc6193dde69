// SPDX-License-Identifier: MIT
// Symbol names of C++ as their source spells them (-C, as nm has it), by the
// C++ runtime's demangler.  Only the printers demangle: the findings keep
// the bytes the file has, which are what a loader hashes and compares.
//
// A mangled name's back-references (S_, T_, a constructor's name again)
// may each print all that comes before them again, so that a name of a few
// hundred bytes demangles to gigabytes, and the runtime's demangler has no
// bound of its own.  So a name is demangled only where a bound of what it
// can print, which doubles at each back-reference, stays within
// demangle_limit, and a file's names only as long as the sum of those
// bounds stays within its budget; any other is shown as it is.
#ifndef ELFHASH_TOOLS_REPORT_DEMANGLE_HPP
#define ELFHASH_TOOLS_REPORT_DEMANGLE_HPP

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace elfhash::cli {

// Sets whether the printers demangle names from now on; called once,
// before any thread prints.  Until then they do not.
void demangle_names(bool on);
bool demangling();

constexpr std::uint64_t demangle_limit = std::uint64_t{1} << 20;

// Gives this thread's reports of a file of that size their budget: the
// bounds of the names they demangle add up to at most 4 bytes per byte of
// the file, and 64 MiB whatever its size, as the checks' work does.
void start_demangling_file(std::uint64_t file_size);

// The most that the demangled form of a mangled name can have.
std::uint64_t demangled_bound(std::string_view name);

// The name demangled, for a mangled name of the Itanium C++ ABI ("_Z...")
// within the bounds above that the runtime takes; nothing for any other.
std::optional<std::string> demangled(std::string_view name);

} // namespace elfhash::cli

#endif
