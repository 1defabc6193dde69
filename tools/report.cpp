/*
 * Formats hashes, table reports and unreachable symbols as text, returning strings and writing to
 * no stream. The functions keep no state between calls and can be called in any order. File and
 * symbol names pass through printable() on their way into a report line, while hash_line keeps the
 * name's bytes unchanged. Summary and unreachable lines carry no newline of their own; chain_chart
 * ends each of its rows with one.
 */
#include "report.hpp"

#include <algorithm>
#include <cstdio>

namespace elfcheck {

namespace {

std::string hex7(std::uint32_t v)
{
    char buf[16];
    // Seven digits is a minimum: a value above 0xfffffff prints eight, which the buffer still
    // holds.
    std::snprintf(buf, sizeof buf, "%07x", static_cast<unsigned>(v));
    return buf;
}

std::string right(std::uint64_t v, std::size_t width)
{
    std::string s = std::to_string(v);
    // The comparison comes first because width - s.size() is unsigned and would wrap for a number
    // wider than its column.
    return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

} // namespace

std::string printable(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += ch;
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0xf];
        }
    }
    return out;
}

std::string hash_line(std::uint32_t hash, std::string_view name)
{
    return hex7(hash) + "  " + std::string(name);
}

std::string summary_line(std::string_view file, const table_report &r)
{
    std::string verdict = r.unreachable.empty()
        ? "sound"
        : std::to_string(r.unreachable.size()) + " unreachable";
    return printable(file) + ": section " + std::to_string(r.section_index) + ": " +
           std::to_string(r.symbols_checked) + " symbols checked, " +
           std::to_string(r.nbucket) + " buckets, longest chain " +
           std::to_string(r.longest_chain) + ": " + verdict;
}

std::string unreachable_line(const unreachable_symbol &s)
{
    return "  unreachable: symbol " + std::to_string(s.index) + " \"" + printable(s.name) +
           "\" (hash " + hex7(s.hash) + ", bucket " + std::to_string(s.bucket) + ")";
}

std::string chain_chart(const table_report &r)
{
    constexpr std::uint64_t bar_width = 40;
    std::uint64_t most = 0;
    for (std::uint64_t n : r.chain_lengths)
        most = std::max(most, n);
    std::string out = "  chain length   buckets\n";
    for (std::size_t len = 0; len < r.chain_lengths.size(); ++len) {
        // The longest bar has 40 marks. With most at 100, a count of 3 gives 3 * 40 / 100 = 1
        // mark, and a count of 1 gives 0, raised to 1. If every count is zero, most is zero too,
        // but the test of n avoids the division.
        std::uint64_t n = r.chain_lengths[len];
        // Every length that occurs gets at least one mark.
        std::uint64_t marks = n == 0 ? 0 : std::max<std::uint64_t>(1, n * bar_width / most);
        out += right(len, 14) + right(n, 10) + "  " +
               std::string(static_cast<std::size_t>(marks), '#') + "\n";
    }
    return out;
}

} // namespace elfcheck
