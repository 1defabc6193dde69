// SPDX-License-Identifier: MIT
// The command's output lines.
#include "escape.hpp"
#include "text_lines.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace elfhash::cli;

// Functions that build the command's text lines are called with fixed values and their strings
// compared whole. The cases follow two rules through the different lines: bytes outside printable
// ASCII are escaped, and a name longer than name_print_limit is cut and followed by its full
// length. A small builder makes the table reports that the summary and chart tests use. The lines
// come back without a newline, except for the chart, which holds several rows and ends each
// itself.
TEST(Printable, EscapesEveryByteOutsidePrintableAscii)
{
    // The backslash is doubled so that a name containing the text \x1f cannot be taken for an
    // escaped byte. The case with a zero byte gives its length, 3, because a plain literal would
    // end at the zero.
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

TEST(HashLine, ZeroPaddedLowercaseDigits)
{
    // A SysV hash has at most 28 bits and so takes 7 digits; a GNU hash has 32 and takes 8.
    EXPECT_EQ(hash_line(0x6783, hash_function::elf, "abc", 3), "0006783  abc");
    EXPECT_EQ(hash_line(0, hash_function::elf, "", 0), "0000000  ");
    EXPECT_EQ(hash_line(0xfffffff, hash_function::elf, "x", 1), "fffffff  x");
    // 0x1505 is 5381, the value the GNU hash starts from, and so the hash of the empty name.
    EXPECT_EQ(hash_line(0x1505, hash_function::gnu, "", 0), "00001505  ");
    EXPECT_EQ(hash_line(0x156b2bb8, hash_function::gnu, "printf", 6), "156b2bb8  printf");
    // The name is escaped as --check escapes it, but not quoted.
    EXPECT_EQ(hash_line(0xabcdef0, hash_function::elf, "\xff\\", 2), "abcdef0  \\xff\\\\");
}

TEST(HashLine, LongNamesAreCutAsQuotedNamesAre)
{
    // The expected "4097 bytes" below holds for a limit of 4096; changing the limit means changing
    // those texts too.
    const std::string at_limit(name_print_limit, 'a'), over(name_print_limit + 1, 'b');
    EXPECT_EQ(hash_line(1, hash_function::elf, at_limit, at_limit.size()), "0000001  " + at_limit);
    EXPECT_EQ(hash_line(1, hash_function::elf, over, over.size()),
              "0000001  " + over.substr(0, name_print_limit) + "... (4097 bytes)");
    // Only the bytes printed need be given, with the length.
    EXPECT_EQ(hash_line(2, hash_function::elf, over.substr(0, name_print_limit), 1u << 30),
              "0000002  " + over.substr(0, name_print_limit) + "... (1073741824 bytes)");
}

// Element i of lengths is the number of buckets whose chain has i symbols, so {1, 4, 2} describes
// 7 buckets with a longest chain of 2. The list must not be empty, or the subtraction below wraps
// round to a huge number.
table_report report(std::vector<std::uint64_t> lengths)
{
    table_report r;
    r.symbols_checked = 10;
    r.buckets = 7;
    r.longest_chain = lengths.size() - 1;
    r.chain_lengths = lengths;
    return r;
}

TEST(SummaryLine, NamesFileTableCountsAndVerdict)
{
    table_report r = report({1, 4, 2});
    EXPECT_EQ(summary_line("lib\x01.so", "section 2 (.hash, SysV)", r),
              "lib\\x01.so: section 2 (.hash, SysV): 10 symbols checked, 7 buckets, longest chain 2: sound");
    // One entry is enough to replace "sound" by the count of unreachable symbols. The two entries
    // have different reasons, which the lines below must put into words.
    r.unreachable.push_back({5, "f\xff", {}, true, 0x1234, 3, miss_reason::not_in_chain});
    r.unreachable.push_back({6, "g", {}, true, 0x67, 0, miss_reason::bloom_clear});
    EXPECT_EQ(summary_line("x", "section 3 (.gnu.hash, GNU)", r),
              "x: section 3 (.gnu.hash, GNU): 10 symbols checked, 7 buckets, longest chain 2: 2 unreachable");
    EXPECT_EQ(unreachable_line(r.unreachable[0], hash_function::elf),
              "  unreachable: symbol 5 \"f\\xff\" (hash 0001234, bucket 3): not in its bucket's chain");
    EXPECT_EQ(unreachable_line(r.unreachable[1], hash_function::gnu),
              "  unreachable: symbol 6 \"g\" (hash 00000067, bucket 0): its Bloom filter bits are clear");
}

TEST(QuotedName, WholeUpToTheLimitThenCutWithTheLength)
{
    // A quote inside the name stays as it is; only the newline is escaped.
    EXPECT_EQ(quoted_name("a\"b\n"), "\"a\"b\\x0a\"");
    std::string at_limit(name_print_limit, 'x');
    EXPECT_EQ(quoted_name(at_limit), '"' + at_limit + '"');
    std::string over = at_limit + "\xff";
    EXPECT_EQ(quoted_name(over), '"' + at_limit + "\"... (4097 bytes)");
    // The cut falls on bytes, before escaping.
    std::string escaped_over(name_print_limit + 1, '\x01');
    // All 4096 bytes kept become four characters each, 16384 in total. A cut made after escaping
    // would leave a quarter of the name.
    EXPECT_EQ(quoted_name(escaped_over).size(), 4 * name_print_limit + std::string("\"\"... (4097 bytes)").size());
    // A version goes after the name, and after the cut of a long one.
    EXPECT_EQ(quoted_name("memcpy", "@@GLIBC_2.14"), "\"memcpy@@GLIBC_2.14\"");
    EXPECT_EQ(quoted_name(over, "@V1"), '"' + at_limit + "\"... (4097 bytes)@V1");
}

TEST(LookupLine, HashBucketAndComparisons)
{
    name_walk r;
    r.hash = 0x156b2bb8;
    r.bucket = 829;
    r.compared = 1;
    EXPECT_EQ(lookup_line("libc.so.6", "section 5 (.gnu.hash, GNU)", "printf", r, hash_function::gnu),
              "libc.so.6: section 5 (.gnu.hash, GNU): \"printf\": hash 156b2bb8, bucket 829, 1 compared");
    // The walk is used again with another hash; the number of digits follows the hash function
    // passed, not the value.
    r.hash = 0x6783;
    EXPECT_EQ(lookup_line("f", "t", "abc", r, hash_function::elf),
              "f: t: \"abc\": hash 0006783, bucket 829, 1 compared");
}

TEST(SymbolDescription, NameValueSizeBindingTypeSection)
{
    // The symbol's fields are in the order of an ELF64 entry's meaning here: name offset, value,
    // size, info, other, section. The info byte holds the binding in its high half and the type in
    // its low half, so 0x12 is GLOBAL FUNC and 0xa1 is UNIQUE OBJECT. In 0x3a the binding 3 has no
    // name and is printed as a number. Sections 0, 0xfff1 and 0xfff2 are printed as words.
    struct {
        symbol s;
        std::string name, out;
    } cases[] = {
        {{0, 0x525b0, 200, 0x12, 0, 16}, "printf", "symbol 9 printf (value 0x525b0, size 200, GLOBAL FUNC, section 16)"},
        {{0, 0, 0, 0x20, 0, 0}, "w@V1", "symbol 9 w@V1 (value 0x0, size 0, WEAK NOTYPE, undefined)"},
        {{0, 0x10, 4, 0x16, 0, 0xfff1}, "t\xff", "symbol 9 t\\xff (value 0x10, size 4, GLOBAL TLS, absolute)"},
        {{0, 1, 8, 0xa1, 0, 0xfff2}, "u@@V2", "symbol 9 u@@V2 (value 0x1, size 8, UNIQUE OBJECT, common)"},
        {{0, 0, 0, 0x3a, 0, 3}, "i", "symbol 9 i (value 0x0, size 0, binding 3 IFUNC, section 3)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(symbol_description(9, c.s, c.name), c.out);
}

TEST(ChainChart, BarsScaleToTheMostCommonLength)
{
    // The largest count, 80, gets the full 40 marks, so 40 buckets get 20. One bucket would come
    // to half a mark and is raised to one, while a count of zero gets none and its row ends at the
    // number.
    std::string chart = chain_chart(report({80, 40, 0, 1}));
    EXPECT_EQ(chart,
              "  chain length   buckets\n"
              "             0        80  " + std::string(40, '#') + "\n"
              "             1        40  " + std::string(20, '#') + "\n"
              "             2         0\n"
              // A length that occurs at all gets a mark.
              "             3         1  #\n");
}

} // namespace
