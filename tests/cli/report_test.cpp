// SPDX-License-Identifier: MIT
// The command's output lines.
#include "demangle.hpp"
#include "escape.hpp"
#include "text_lines.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace elfhash::cli;

TEST(Printable, EscapesEveryByteOutsidePrintableAscii)
{
    // Space and ~ are the ends of the printable range, with \x1f and \x7f just outside them. A
    // backslash is doubled so that it cannot be taken for the start of an escape. The string with
    // a zero byte is given its length, since a plain literal would end at the zero.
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

// Each display of --unicode, over the same bytes: characters, a byte that
// is no UTF-8, controls that are escaped always, an overlong form.
TEST(Printable, ShowsCharactersAsUnicodeDisplayAsks)
{
    // \xc2\x9b is the control U+009B and \xe2\x80\xae the right-to-left override U+202E: both are
    // valid UTF-8, but would act on a terminal instead of being seen, so even the display that
    // shows characters escapes them.
    const std::string in = "caf\xc3\xa9 \xff \xc2\x9b \xe2\x80\xae \xc0\xaf \xf0\x9f\x98\x80\\";
    struct {
        unicode_display display;
        std::string out;
    } cases[] = {
        {unicode_display::escape,
         "caf\\xc3\\xa9 \\xff \\xc2\\x9b \\xe2\\x80\\xae \\xc0\\xaf \\xf0\\x9f\\x98\\x80\\\\"},
        {unicode_display::shown,
         "caf\xc3\xa9 \\xff \\xc2\\x9b \\xe2\\x80\\xae \\xc0\\xaf \xf0\x9f\x98\x80\\\\"},
        {unicode_display::hex,
         "caf<0xc3a9> \\xff \\xc2\\x9b \\xe2\\x80\\xae \\xc0\\xaf <0xf09f9880>\\\\"},
        {unicode_display::highlight,
         "caf\033[31m\\xc3\\xa9\033[0m \033[31m\\xff\033[0m \033[31m\\xc2\\x9b\033[0m "
         "\033[31m\\xe2\\x80\\xae\033[0m \033[31m\\xc0\033[0m\033[31m\\xaf\033[0m "
         "\033[31m\\xf0\\x9f\\x98\\x80\033[0m\\\\"},
    };
    for (const auto &c : cases) {
        // The display is a setting of the whole process that printable reads, not an argument to
        // it, so it has to be set before the calls below.
        display_unicode(c.display);
        EXPECT_EQ(printable(in), c.out) << static_cast<int>(c.display);
        // What is escaped is taken back whole.
        if (c.display == unicode_display::escape) {
            // Checked for this display alone, as the others put characters, <0x...> or color codes
            // in the text, which are not plain escapes.
            EXPECT_EQ(unescaped(printable(in)), in);
        }
        // A cut never splits a character, and keeps within its bytes.
        for (std::size_t n = 0; n <= c.out.size(); ++n) {
            // printable_prefix gives how many bytes of the input can be printed in n characters.
            // Both checks are needed to catch a split: with characters shown, taking half of the
            // \xc3\xa9 would print caf\xc3, which is 7 long. At n = 4 that is too long, and at n =
            // 7 it fits but is not how the whole text begins.
            const std::string shown = printable(in.substr(0, printable_prefix(in, n)));
            EXPECT_LE(shown.size(), n);
            EXPECT_EQ(c.out.compare(0, shown.size(), shown), 0) << n;
        }
    }
    // Put back for the tests that run after this one in the same process and expect plain escapes.
    display_unicode(unicode_display::escape);
}

// A name whose back-references each print all before them again, so that
// each level doubles what it prints.  It is shown as it is, at once; names
// of the kind a compiler makes demangle as the runtime has them.
TEST(Demangle, NamesThatCouldPrintWithoutBoundAreNot)
{
    // The mangling of the i-th thing that can be referred back to, counted from 0: S_ for 0, S0_
    // for 1, SA_ for 11. One digit is enough up to i = 36, and the loop below stops at 24.
    auto reference = [](int i) {
        return i == 0 ? std::string("S_")
                      : "S" + std::string(1, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[i - 1]) + "_";
    };
    // This start sets up three things to refer to: S_ is a, S0_ is the template b, and S1_ is b<a,
    // a>.
    std::string doubling = "_Z1f1a1bIS_S_E";
    // Each round adds a parameter b<X, X>, where X is the one added last, and that parameter
    // becomes the next reference. Round k prints a 2^k times: 4 times for k = 2, and over 16
    // million times for k = 24, from a name of 267 bytes.
    for (int k = 2; k <= 24; ++k)
        doubling += "S0_I" + reference(k) + reference(k) + "E";
    // Makes sure that the name is refused below for its bound, and not because it failed to parse.
    EXPECT_GT(demangled_bound(doubling), demangle_limit);
    start_demangling_file(0);
    EXPECT_EQ(demangled(doubling), std::nullopt);
    EXPECT_EQ(demangled("_ZNK7fixture3boxIdE3getEv"), "fixture::box<double>::get() const");
    EXPECT_EQ(demangled("_ZN7fixture5countERKSt6vectorINSt7__cxx1112basic_stringIcSt11char_"
                        "traitsIcESaIcEEESaIS6_EE"),
              "fixture::count(std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, "
              "std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, "
              "std::char_traits<char>, std::allocator<char> > > > const&)");
    // Not a symbol's mangling, or not one at all.
    EXPECT_EQ(demangled("i"), std::nullopt);
    EXPECT_EQ(demangled("printf"), std::nullopt);
    // The prefix of a mangled name is not enough by itself: something that parses has to follow
    // it.
    EXPECT_EQ(demangled("_Z"), std::nullopt);
    EXPECT_EQ(demangled("_Zx"), std::nullopt);
    // The bound of a file's names: past it, names are shown as they are.
    const std::string name = "_ZNK7fixture3boxIdE3getEv";
    // Starts the count afresh, since the names demangled above have used up part of it and spent
    // has to agree with it from 0.
    start_demangling_file(0);
    std::uint64_t spent = 0;
    // Follows the same count from outside: each call uses up the name's bound, even for a name
    // seen before. The loop ends when one more would pass 64 MiB, so the next call has to be
    // refused.
    while (spent + demangled_bound(name) <= (std::uint64_t{64} << 20)) {
        ASSERT_TRUE(demangled(name));
        spent += demangled_bound(name);
    }
    EXPECT_EQ(demangled(name), std::nullopt);
    // A new file gets the whole allowance again, so the name just refused demangles.
    start_demangling_file(0);
    EXPECT_TRUE(demangled(name));
}

TEST(HashLine, ZeroPaddedLowercaseDigits)
{
    // The width goes by the function: 7 digits for the ELF hash, which has 28 bits, and 8 for the
    // GNU hash, which has 32. An empty name still leaves the two spaces after the digits.
    EXPECT_EQ(hash_line(0x6783, hash_function::elf, "abc", 3), "0006783  abc");
    EXPECT_EQ(hash_line(0, hash_function::elf, "", 0), "0000000  ");
    EXPECT_EQ(hash_line(0xfffffff, hash_function::elf, "x", 1), "fffffff  x");
    EXPECT_EQ(hash_line(0x1505, hash_function::gnu, "", 0), "00001505  ");
    EXPECT_EQ(hash_line(0x156b2bb8, hash_function::gnu, "printf", 6), "156b2bb8  printf");
    // The name is escaped as --check escapes it, but not quoted.
    EXPECT_EQ(hash_line(0xabcdef0, hash_function::elf, "\xff\\", 2), "abcdef0  \\xff\\\\");
}

TEST(HashLine, LongNamesAreCutAsQuotedNamesAre)
{
    // Exactly at the limit a name is whole and has no note; one byte more cuts it and adds the
    // length. That length comes from the last argument and not from the text passed, as the case
    // with 1u << 30 shows.
    const std::string at_limit(name_print_limit, 'a'), over(name_print_limit + 1, 'b');
    EXPECT_EQ(hash_line(1, hash_function::elf, at_limit, at_limit.size()), "0000001  " + at_limit);
    EXPECT_EQ(hash_line(1, hash_function::elf, over, over.size()),
              "0000001  " + over.substr(0, name_print_limit) + "... (4097 bytes)");
    // Only the bytes printed need be given, with the length.
    EXPECT_EQ(hash_line(2, hash_function::elf, over.substr(0, name_print_limit), 1u << 30),
              "0000002  " + over.substr(0, name_print_limit) + "... (1073741824 bytes)");
}

// A report whose lengths[n] is the number of buckets with a chain of n symbols, so the longest
// chain is the last index: {1, 4, 2} gives 2. The list must not be empty, or the subtraction would
// wrap around. The counts of symbols and buckets are fixed and need not agree with the list.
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
              "lib\\x01.so: section 2 (.hash, SysV): 10 symbols checked, 7 buckets, longest chain "
              "2: sound");
    // From here the verdict is a count: the line says "sound" just as long as this list is empty.
    // The hashes are made up, and are printed as the entry has them.
    r.unreachable.push_back({5, "f\xff", {}, true, 0x1234, 3, miss_reason::not_in_chain});
    r.unreachable.push_back({6, "g", {}, true, 0x67, 0, miss_reason::bloom_clear});
    EXPECT_EQ(summary_line("x", "section 3 (.gnu.hash, GNU)", r),
              "x: section 3 (.gnu.hash, GNU): 10 symbols checked, 7 buckets, longest chain 2: 2 "
              "unreachable");
    // Carries what has been printed from one line of a report to the next. Nothing is long enough
    // to be shortened here.
    shown_before before;
    EXPECT_EQ(
        unreachable_line(r.unreachable[0], hash_function::elf, before),
        "  unreachable: symbol 5 \"f\\xff\" (hash 0001234, bucket 3): not in its bucket's chain");
    EXPECT_EQ(
        unreachable_line(r.unreachable[1], hash_function::gnu, before),
        "  unreachable: symbol 6 \"g\" (hash 00000067, bucket 0): its Bloom filter bits are clear");
}

TEST(QuotedName, WholeUpToTheLimitThenCutWithTheLength)
{
    // A quote inside the name is left as it is; the newline is escaped.
    EXPECT_EQ(quoted_name("a\"b\n"), "\"a\"b\\x0a\"");
    std::string at_limit(name_print_limit, 'x');
    EXPECT_EQ(quoted_name(at_limit), '"' + at_limit + '"');
    // The byte past the limit would print as four characters, but the note counts the name's
    // bytes: 4097.
    std::string over = at_limit + "\xff";
    EXPECT_EQ(quoted_name(over), '"' + at_limit + "\"... (4097 bytes)");
    // The cut counts the characters printed, escapes included: 1024 bytes
    // of \x01, or 2048 backslashes, fill the line's share.
    std::string escaped(name_print_limit, '\x01');
    EXPECT_EQ(quoted_name(escaped),
              '"' + printable(escaped.substr(0, 1024)) + "\"... (4096 bytes)");
    // Each prints as two characters, so 2048 of them fill the 4096 and the last is left out.
    std::string backslashes(2049, '\\');
    EXPECT_EQ(quoted_name(backslashes), '"' + std::string(4096, '\\') + "\"... (2049 bytes)");
    std::string last_escape_fits(1023, 'a');
    // 1023 letters and 768 escapes of four characters make 4095. The next escape would need four
    // more, so it is dropped whole and one character of the share stays unused. The note gives all
    // 1023 + 769 = 1792 bytes, and the 2 in the sum below is for the quotes.
    last_escape_fits += std::string(769, '\xff');
    EXPECT_EQ(quoted_name(last_escape_fits).size(),
              2 + 1023 + 4 * 768 + std::string("... (1792 bytes)").size());
}

TEST(VersionedText, AVersionAfterTheNameEachCutAsItsOwn)
{
    const std::string at_limit(name_print_limit, 'x'), over = at_limit + "y";
    const std::string version(5000, 'V');
    // The last argument asks for quotes, which go around name, marker and version as one text as
    // long as the name is whole.
    EXPECT_EQ(versioned_text(shown("memcpy"), "@@", shown("GLIBC_2.14"), true),
              "\"memcpy@@GLIBC_2.14\"");
    EXPECT_EQ(versioned_text(shown("memcpy"), "@", shown("GLIBC_2.2.5"), false),
              "memcpy@GLIBC_2.2.5");
    // Once the name is cut the quote closes right after it, before the note, so that the note
    // cannot be read as part of the name. The version then follows outside the quotes.
    EXPECT_EQ(versioned_text(shown(over), "@", shown("V1"), true),
              '"' + at_limit + "\"... (4097 bytes)@V1");
    // With a whole name the quotes still take in the version, and close where the version is cut.
    // Its note says "version of" to tell its length from the name's.
    EXPECT_EQ(versioned_text(shown("x"), "@@", shown(version), true),
              "\"x@@" + version.substr(0, 4096) + "\"... (version of 5000 bytes)");
    EXPECT_EQ(versioned_text(shown(over), "@@", shown(version), true),
              '"' + at_limit + "\"... (4097 bytes)@@" + version.substr(0, 4096) +
                  "... (version of 5000 bytes)");
    EXPECT_EQ(versioned_text(shown(over), "@@", shown(version), false),
              at_limit + "... (4097 bytes)@@" + version.substr(0, 4096) +
                  "... (version of 5000 bytes)");
    // No marker: the name alone, whatever the version.
    EXPECT_EQ(versioned_text(shown("V1"), {}, shown("V1"), true), "\"V1\"");
}

TEST(UnreachableLine, ALongNameOrVersionPrintedBeforeIsCutShort)
{
    // Two symbols of one long name and one long version, as views of the
    // same bytes, and a third whose bytes are equal but elsewhere.
    const std::string name(100, 'n'), version(5000, 'v'), copy = name;
    symbol_version v;
    v.kind = version_kind::definition;
    // No hidden bit, so the lines below join name and version with @@.
    v.versym = 2;
    v.name = version;
    table_report r;
    r.unreachable.push_back({1, name, v, true, 0x61, 0, miss_reason::not_in_chain});
    r.unreachable.push_back({2, name, v, true, 0x61, 0, miss_reason::not_in_chain});
    r.unreachable.push_back({3, copy, {}, true, 0x61, 0, miss_reason::not_in_chain});
    r.unreachable.push_back({4, "short", v, true, 0x61, 0, miss_reason::not_in_chain});
    // The calls below share this and have to run in this order, as each line depends on what the
    // ones before it printed.
    shown_before before;
    const std::string tail = " (hash 0000061, bucket 0): not in its bucket's chain";
    const std::string whole = "\"" + name + "@@" + version.substr(0, 4096) +
                              "\"... (version of 5000 bytes)" + tail;
    EXPECT_EQ(unreachable_line(r.unreachable[0], hash_function::elf, before),
              "  unreachable: symbol 1 " + whole);
    // Both parts are shortened to 64 characters. The name now counts as cut, so the quote closes
    // after it and the version stands outside.
    EXPECT_EQ(unreachable_line(r.unreachable[1], hash_function::elf, before),
              "  unreachable: symbol 2 \"" + name.substr(0, 64) + "\"... (100 bytes, as above)@@" +
                  version.substr(0, 64) + "... (version of 5000 bytes, as above)" + tail);
    // Whole, though the text is the same: what was printed before is known by where its bytes are,
    // not by comparing them.
    EXPECT_EQ(unreachable_line(r.unreachable[2], hash_function::elf, before),
              "  unreachable: symbol 3 \"" + copy + "\"" + tail);
    // Name and version are remembered apart: this name is new and printed whole, while its version
    // has been seen and is shortened. The quote closes after the version because the name is not
    // cut.
    EXPECT_EQ(unreachable_line(r.unreachable[3], hash_function::elf, before),
              "  unreachable: symbol 4 \"short@@" + version.substr(0, 64) +
                  "\"... (version of 5000 bytes, as above)" + tail);
    // A report of its own prints them whole again.
    shown_before fresh;
    EXPECT_EQ(unreachable_line(r.unreachable[1], hash_function::elf, fresh),
              "  unreachable: symbol 2 " + whole);
}

TEST(LookupLine, HashBucketAndComparisons)
{
    name_walk r;
    r.hash = 0x156b2bb8;
    r.bucket = 829;
    r.compared = 1;
    EXPECT_EQ(
        lookup_line("libc.so.6", "section 5 (.gnu.hash, GNU)", "printf", r, hash_function::gnu),
        "libc.so.6: section 5 (.gnu.hash, GNU): \"printf\": hash 156b2bb8, bucket 829, 1 compared");
    // The bucket and the count stay from above: the line prints what the walk holds and works out
    // nothing from the name. The digits follow the hash function, 7 here and 8 for the GNU hash
    // before.
    r.hash = 0x6783;
    EXPECT_EQ(lookup_line("f", "t", "abc", r, hash_function::elf),
              "f: t: \"abc\": hash 0006783, bucket 829, 1 compared");
}

TEST(SymbolDescription, NameValueSizeBindingTypeSection)
{
    // The fourth number packs binding and type: 0x12 is binding 1 (GLOBAL) and type 2 (FUNC), and
    // 0xa1 is binding 10 (UNIQUE) and type 1 (OBJECT). Binding 3 in 0x3a has no name, so its
    // number is printed. The last number is the section, where 0, 0xfff1 and 0xfff2 are not
    // indexes but mean undefined, absolute and common. Names come in already escaped: t\xff has to
    // come out with its one backslash.
    struct {
        symbol s;
        std::string name, out;
    } cases[] = {
        {{0, 0x525b0, 200, 0x12, 0, 16},
         "printf",
         "symbol 9 printf (value 0x525b0, size 200, GLOBAL FUNC, section 16)"},
        {{0, 0, 0, 0x20, 0, 0},
         "w@V1",
         "symbol 9 w@V1 (value 0x0, size 0, WEAK NOTYPE, undefined)"},
        {{0, 0x10, 4, 0x16, 0, 0xfff1},
         "t\\xff",
         "symbol 9 t\\xff (value 0x10, size 4, GLOBAL TLS, absolute)"},
        {{0, 1, 8, 0xa1, 0, 0xfff2},
         "u@@V2",
         "symbol 9 u@@V2 (value 0x1, size 8, UNIQUE OBJECT, common)"},
        {{0, 0, 0, 0x3a, 0, 3}, "i", "symbol 9 i (value 0x0, size 0, binding 3 IFUNC, section 3)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(symbol_description(9, c.s, c.name), c.out);
}

TEST(ChainChart, BarsScaleToTheMostCommonLength)
{
    // The largest count, 80, gets the full 40 marks, so 40 buckets get 20. One bucket would come
    // to half a mark and is raised to one, while a length with no buckets gets none, and no spaces
    // after its count either.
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
