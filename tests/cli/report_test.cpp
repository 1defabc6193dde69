// The command's output lines.
#include "report.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace elfcheck;

TEST(Printable, EscapesEveryByteOutsidePrintableAscii)
{
    struct {
        std::string in, out;
    } cases[] = {
        {"abc", "abc"},
        {" ~", " ~"},
        {"\\", "\\\\"},
        {"\x1f", "\\x1f"},
        {"\x7f", "\\x7f"},
        {"\x80", "\\x80"},
        {"\xff\x0f\x10", "\\xff\\x0f\\x10"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"caf\xc3\xa9", "caf\\xc3\\xa9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(printable(c.in), c.out) << c.out;
}

TEST(HashLine, SevenZeroPaddedLowercaseDigits)
{
    EXPECT_EQ(hash_line(0x6783, "abc"), "0006783  abc");
    EXPECT_EQ(hash_line(0, ""), "0000000  ");
    EXPECT_EQ(hash_line(0xfffffff, "x"), "fffffff  x");
    // The name is printed as given, bytes and all.
    EXPECT_EQ(hash_line(0xabcdef0, "\xff"), "abcdef0  \xff");
}

table_report report(std::vector<std::uint64_t> lengths)
{
    return table_report{2, 10, 7, lengths.size() - 1, lengths, {}};
}

TEST(SummaryLine, NamesFileSectionCountsAndVerdict)
{
    table_report r = report({1, 4, 2});
    EXPECT_EQ(summary_line("lib\x01.so", r),
              "lib\\x01.so: section 2: 10 symbols checked, 7 buckets, longest chain 2: sound");
    r.unreachable.push_back({5, "f\xff", 0x1234, 3});
    r.unreachable.push_back({6, "g", 0x67, 0});
    EXPECT_EQ(summary_line("x", r),
              "x: section 2: 10 symbols checked, 7 buckets, longest chain 2: 2 unreachable");
    EXPECT_EQ(unreachable_line(r.unreachable[0]),
              "  unreachable: symbol 5 \"f\\xff\" (hash 0001234, bucket 3)");
}

TEST(ChainChart, BarsScaleToTheMostCommonLength)
{
    std::string chart = chain_chart(report({80, 40, 0, 1}));
    EXPECT_EQ(chart,
              "  chain length   buckets\n"
              "             0        80  " + std::string(40, '#') + "\n"
              "             1        40  " + std::string(20, '#') + "\n"
              "             2         0  \n"
              // A length that occurs at all gets a mark.
              "             3         1  #\n");
}

} // namespace
