// SPDX-License-Identifier: MIT
// The printers on facts made up here: what the fixtures cannot show.
#include "printer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace elfcheck;

TEST(JsonPrinter, EscapesQuotesBackslashesAndEveryByteOutsidePrintableAscii)
{
    string_sink s;
    // The file name is the text's printable form first, the message as it is.
    make_json_printer(false, s)->error("a\"\\\x01.so", "say \"\\\x01\x7f\xff\"");
    EXPECT_EQ(s.out_text, "{\"type\":\"error\",\"file\":\"a\\\"\\\\\\\\\\\\x01.so\","
                          "\"message\":\"say \\\"\\\\\\u0001\\u007f\\u00ff\\\"\"}\n");
    EXPECT_EQ(s.err_text, "");
}

table_report report_with(std::string_view name)
{
    table_report r;
    r.symbols_checked = 1;
    r.buckets = 2;
    r.longest_chain = 1;
    r.chain_lengths = {1, 1};
    r.unreachable.push_back({1, name, "@@V1", 0x61, 7, 1, "not in its bucket's chain"});
    return r;
}

TEST(JsonPrinter, CutsLongNamesAsTheTextDoesAndGivesTheirLength)
{
    std::string name(5000, 'x');
    string_sink s;
    make_json_printer(false, s)->table("f", {"section 2 (.hash, SysV)", "SysV", true},
                                       report_with(name));
    std::string cut = "\"name\":\"" + std::string(4096, 'x') + "\",\"name_length\":5000,\"version\":\"@@V1\",";
    EXPECT_NE(s.out_text.find(cut), std::string::npos) << s.out_text.substr(0, 300);
    EXPECT_EQ(s.out_text.find(std::string(4097, 'x')), std::string::npos);
}

TEST(JsonPrinter, ChainLengthsOnlyWithStats)
{
    for (bool stats : {false, true}) {
        string_sink s;
        make_json_printer(stats, s)->table("f", {"section 2 (SysV)", "SysV", true}, report_with("a"));
        EXPECT_EQ(s.out_text.find(",\"chain_lengths\":[1,1]}\n") != std::string::npos, stats)
            << s.out_text;
    }
}

TEST(TextPrinter, SummaryCountsSingularAndPlural)
{
    run_totals t;
    t.files = 2;
    t.tables = 1;
    t.sound = 1;
    t.unusable = 1;
    t.skipped = 3;
    string_sink s;
    make_text_printer(false, s)->summary(t);
    t.lookup = true;
    t.tables = 3;
    t.unusable = 0;
    make_text_printer(false, s)->summary(t);
    EXPECT_EQ(s.err_text,
              "elfhash: 2 files, 1 table: 1 sound, 0 unsound, 1 file unusable, 0 without a hash "
              "table, 3 skipped (not ELF)\n"
              "elfhash: 2 files, 3 tables searched: 0 found, 0 missed, 0 files unusable, 0 "
              "without a hash table, 3 skipped (not ELF)\n");
    EXPECT_EQ(s.out_text, "");
}

} // namespace
