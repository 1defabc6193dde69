// The command's output lines, kept apart from the checking so that each can
// be tested (and fuzzed) on its own.
#ifndef ELFHASH_TOOLS_REPORT_HPP
#define ELFHASH_TOOLS_REPORT_HPP

#include "hash_check.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace elfcheck {

// Bytes outside printable ASCII become \xHH, and a backslash \\, so that a
// name shows every byte it has and nothing can mess up the terminal.
std::string printable(std::string_view bytes);

// "0006783  abc": the hash as 7 hex digits, two spaces, the name as given.
std::string hash_line(std::uint32_t hash, std::string_view name);

// "FILE: section 2: 3 symbols checked, 3 buckets, longest chain 2: sound"
std::string summary_line(std::string_view file, const table_report &r);

std::string unreachable_line(const unreachable_symbol &s);

// The number of buckets per chain length, as a bar chart.
std::string chain_chart(const table_report &r);

} // namespace elfcheck

#endif
