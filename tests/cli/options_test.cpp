// SPDX-License-Identifier: MIT
// The command line's conventions: combined short options, values after '='
// or in the next argument, and the refusals, each one line.
#include "options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace elfhash::cli;

// Runs argument lists through parse_options and compares the resulting options, or the message of
// the usage_error thrown. Accepted lines go through parse, which adds the program name; rejected
// ones go through refusal, which calls parse and turns the exception into a string. The tests
// cover combined short options, values, shortened long options, refusals and escapes in lookup
// names.
options parse(std::vector<const char *> args)
{
    // The list is taken by value so that the program name can go in front, where argv[0] stands.
    // No null pointer ends it as in main's argv: the count alone marks the end.
    args.insert(args.begin(), "elfhash");
    return parse_options(static_cast<int>(args.size()), args.data());
}

// Any exception other than usage_error passes through and fails the test. "accepted" matches none
// of the expected messages, so a line wrongly let through shows up as a mismatch.
std::string refusal(std::vector<const char *> args)
{
    try {
        parse(args);
    } catch (const usage_error &e) {
        return e.what();
    }
    return "accepted";
}

TEST(Options, ShortOptionsCombine)
{
    // Both orders are tried, so neither letter may take the other as its value.
    for (const char *flags : {"-qr", "-rq"}) {
        options o = parse({"--check", flags, "dir"});
        EXPECT_TRUE(o.quiet) << flags;
        EXPECT_TRUE(o.recursive) << flags;
        EXPECT_EQ(o.operands, std::vector<std::string>{"dir"}) << flags;
    }
    // Help is taken from inside a combined group, and needs no operand.
    EXPECT_EQ(parse({"-qh"}).mode, options::help);
    EXPECT_EQ(refusal({"--check", "-qx", "f"}), "unknown option '-x'");
    // A dash alone is standard input, and after -- anything is an operand.
    EXPECT_EQ(parse({"--check", "-", "--", "-qr"}).operands,
              (std::vector<std::string>{"-", "-qr"}));
}

TEST(Options, ValuesAfterAnEqualsSignOrInTheNextArgument)
{
    options o = parse({"--lookup=memcpy@@GLIBC_2.14", "--lookup", "printf", "-r", "--exclude=*.a",
                       "--exclude", "debug", "--format", "json", "d"});
    // Asserted because the lines below index both queries.
    ASSERT_EQ(o.queries.size(), 2u);
    EXPECT_EQ(o.queries[0].asked, "memcpy@@GLIBC_2.14");
    EXPECT_EQ(o.queries[0].name, "memcpy");
    EXPECT_EQ(o.queries[0].version, "GLIBC_2.14");
    // The doubled '@' sets default_only; name and version are the text on either side of it, while
    // asked keeps the whole.
    EXPECT_TRUE(o.queries[0].default_only);
    EXPECT_EQ(o.queries[1].name, "printf");
    EXPECT_EQ(o.excludes, (std::vector<std::string>{"*.a", "debug"}));
    EXPECT_EQ(o.format, output_format::json);
    EXPECT_EQ(o.mode, options::lookup);
}

TEST(Options, RefusalsSayWhatIsWrong)
{
    // Each row is a full command line without the program name, and the message must match to the
    // letter. The job counts 0 and 257 sit just outside the range 1 to 256, and "2x" shows that
    // trailing text is not dropped. A newline in a name is shown as \x0a, which keeps the message
    // on one line.
    struct {
        std::vector<const char *> args;
        const char *message;
    } cases[] = {
        {{"--lookup", "@GLIBC_2.2.5", "f"}, "no name before the '@' of '@GLIBC_2.2.5'"},
        {{"--lookup", "printf@", "f"}, "no version after the '@' of 'printf@'"},
        {{"--lookup", "printf@@", "f"}, "no version after the '@' of 'printf@@'"},
        {{"--lookup", "a\nb@", "f"}, "no version after the '@' of 'a\\x0ab@'"},
        {{"--check", "--exclude=*.a", "f"}, "--exclude goes with --recursive"},
        {{"--check", "-r", "--exclude"}, "--exclude needs a GLOB"},
        {{"--lookup"}, "--lookup needs a NAME"},
        {{"--check", "f", "--format"}, "--format needs text or json"},
        {{"--check", "--format=xml", "f"}, "unknown format 'xml' (text or json)"},
        {{"--check"}, "--check needs at least one FILE"},
        {{"--check", "--lookup", "x", "f"}, "--check and --lookup do not go together"},
        {{"--check", "--f", "f"}, "ambiguous option '--f' (--fix, --format)"},
        {{"--check", "--stats=1", "f"}, "--stats takes no value"},
        {{"--check", "--nothing", "f"}, "unknown option '--nothing'"},
        {{"--check", "-j", "0", "f"}, "--jobs wants a number of files from 1 to 256, not '0'"},
        {{"--check", "-j", "257", "f"}, "--jobs wants a number of files from 1 to 256, not '257'"},
        {{"--check", "-j2x", "f"}, "--jobs wants a number of files from 1 to 256, not '2x'"},
        {{"--check", "f", "--jobs"}, "--jobs needs a number of files"},
        {{"--unicode=utf8", "a"}, "unknown --unicode 'utf8' (locale, escape, hex or highlight)"},
        {{"-C", "a"}, "--demangle goes with --check, --dump, --lookup or --fix"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(refusal(c.args), c.message) << c.args.front();
    // An empty name alone is what dlsym may be asked for.
    EXPECT_EQ(parse({"--lookup", "", "f"}).queries.front().name, "");
}

TEST(Options, LongOptionsCutShortAsGetoptLongTakesThem)
{
    // A shortened option must fit one long option only: "--form" is enough for --format, while
    // "--f" also fits --fix and is refused above.
    options o =
        parse({"--rec", "--ch", "--qu", "--form", "json", "--uni=hex", "--dem", "--jo=7", "d"});
    EXPECT_EQ(o.mode, options::check);
    EXPECT_TRUE(o.recursive);
    EXPECT_TRUE(o.quiet);
    EXPECT_TRUE(o.demangle);
    EXPECT_EQ(o.format, output_format::json);
    EXPECT_EQ(o.unicode, unicode_display::hex);
    EXPECT_EQ(o.jobs, 7u);
    EXPECT_EQ(o.operands, std::vector<std::string>{"d"});
    // Options after operands, and operands in their order, whatever
    // POSIXLY_CORRECT would have getopt do.
    EXPECT_EQ(parse({"a", "--check", "b", "-j3", "c"}).operands,
              (std::vector<std::string>{"a", "b", "c"}));
    // The later value replaces the earlier one, and locale is held as no value at all, so
    // highlight must leave nothing behind.
    EXPECT_EQ(parse({"--check", "--unicode=highlight", "--unicode=locale", "f"}).unicode,
              std::nullopt);
    // Parsed twice in one process, the second from its start.
    EXPECT_EQ(parse({"--check", "-j", "2", "f"}).jobs, 2u);
}

TEST(Options, LookupTakesBackTheEscapesTheTextMakes)
{
    // The doubled backslashes are C++ source, so the parser receives a literal \x31 and turns it
    // into the character 1. A backslash pair becomes one backslash. The last name stays as typed,
    // since \q is no known escape and \x4 has one hex digit where two are needed.
    options o = parse(
        {"--lookup", "caf\\xc3\\xa9@@V\\x31", "--lookup", "a\\\\b", "--lookup", "a\\q\\x4", "f"});
    ASSERT_EQ(o.queries.size(), 3u);
    EXPECT_EQ(o.queries[0].asked, "caf\xc3\xa9@@V1");
    EXPECT_EQ(o.queries[0].name, "caf\xc3\xa9");
    EXPECT_EQ(o.queries[0].version, "V1");
    EXPECT_EQ(o.queries[1].name, "a\\b");
    EXPECT_EQ(o.queries[2].name, "a\\q\\x4");
}

} // namespace
