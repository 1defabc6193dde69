// SPDX-License-Identifier: MIT
// Symbol names of C++ as their source spells them (-C, as nm has it), by the
// C++ runtime's demangler.  Only the printers demangle: the findings keep
// the bytes the file has, which are what a loader hashes and compares.
#ifndef ELFHASH_TOOLS_REPORT_DEMANGLE_HPP
#define ELFHASH_TOOLS_REPORT_DEMANGLE_HPP

#include <optional>
#include <string>
#include <string_view>

namespace elfhash::cli {

// Sets whether the printers demangle names from now on; called once,
// before any thread prints.  Until then they do not.
void demangle_names(bool on);
bool demangling();

// The name demangled, for a mangled name of the Itanium C++ ABI ("_Z...")
// of at most demangle_limit bytes that the runtime takes; nothing for any
// other.  The bound keeps the demangler's work, and what it makes, in step
// with the names printed.
constexpr std::size_t demangle_limit = 4096;
std::optional<std::string> demangled(std::string_view name);

} // namespace elfhash::cli

#endif
