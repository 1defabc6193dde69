// SPDX-License-Identifier: MIT
// The printers on findings made up here: what the fixtures cannot show.
#include "escape.hpp"
#include "labels.hpp"
#include "printer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace elfhash::cli;

// Makes the table_id of a SysV table in section 2 that no dynamic entry names, so the labels and
// JSON built from it take their place from the section alone. An empty name stands for a section
// whose name is not known to the label.
table_id sysv_section(std::string_view name, bool loaders_use = true)
{
    return {hash_format::sysv, section_ref{2, name}, std::nullopt, loaders_use};
}

// A symbol of version V1 (index 2), default or hidden.
symbol_version version_v1(bool hidden)
{
    symbol_version v;
    v.kind = version_kind::definition;
    // The top bit of a versym word marks the version hidden and the other 15 bits are its index,
    // so 0x8002 and 2 both give index 2.
    v.versym = static_cast<std::uint16_t>(hidden ? 0x8002 : 2);
    v.name = "V1";
    return v;
}

// A report with one unreachable symbol, whose numbers fit together whatever the name:
// chain_lengths counts buckets by chain length, so {1, 1} is one empty bucket and one with a
// single symbol, which makes 2 buckets, 1 symbol and a longest chain of 1.
table_report report_with(std::string_view name, symbol_version v = {})
{
    table_report r;
    r.symbols_checked = 1;
    r.buckets = 2;
    r.longest_chain = 1;
    r.chain_lengths = {1, 1};
    // The hash stays 0x61 for any name and is not computed from it. With 2 buckets, 0x61 (97)
    // falls in bucket 1, as given.
    r.unreachable.push_back({1, name, v, true, 0x61, 1, miss_reason::not_in_chain});
    return r;
}

// Prints one table through a printer made for this call, so the table_id in the output is 0 and no
// name counts as printed before. What goes to the error stream is not returned.
std::string json_of_table(std::string_view name, symbol_version v = {}, bool stats = false)
{
    string_sink s;
    make_json_printer(stats, s)->table("f", sysv_section(".hash"), report_with(name, v));
    return s.out_text;
}

TEST(JsonString, Utf8TextAsItIsOtherBytesReplaced)
{
    struct {
        std::string in, out;
        bool utf8;
    } cases[] = {
        {"caf\xc3\xa9_cr\xc3\xa8me", "\"caf\xc3\xa9_cr\xc3\xa8me\"", true},
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\"", true},
        {"q\"b\\", "\"q\\\"b\\\\\"", true},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\"", true},
        {"\xff\x0f", "\"\xef\xbf\xbd\\u000f\"", false},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\"", false},         // overlong
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"", false}, // a surrogate
        {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"", false},
        {"ab\xc3", "\"ab\xef\xbf\xbd\"", false}, // cut inside a sequence
    };
    for (const auto &c : cases) {
        EXPECT_EQ(json_string(c.in), c.out) << printable(c.in);
        EXPECT_EQ(valid_utf8(c.in), c.utf8) << printable(c.in);
    }
    // Two digits for each byte, so 0x0f keeps its leading zero and the bytes can be told apart
    // again.
    EXPECT_EQ(hex_bytes("\xff\x0f\x10"), "ff0f10");
}

TEST(JsonPrinter, NamesAreTextAndCarryTheirBytesWhenNotUtf8)
{
    std::string utf8 = json_of_table("caf\xc3\xa9");
    // The length counts bytes, not characters: the four characters here take 5 bytes.
    EXPECT_NE(utf8.find("\"name\":\"caf\xc3\xa9\",\"name_length\":5,"), std::string::npos) << utf8;
    EXPECT_EQ(utf8.find("name_hex"), std::string::npos);

    std::string odd = json_of_table("\xff\x0f\x10");
    // One bad byte is enough to bring name_hex, which then holds the whole name and not just that
    // byte. The length is still that of the original 3 bytes, not of the replaced text.
    EXPECT_NE(odd.find("\"name\":\"\xef\xbf\xbd\\u000f\\u0010\",\"name_hex\":\"ff0f10\","
                       "\"name_length\":3,"),
              std::string::npos)
        << odd;
}

TEST(JsonPrinter, VersionsAreFieldsOfTheirOwnAndAbsentWithoutOne)
{
    std::string none = json_of_table("x");
    // The key is left without its closing quote so that the search also rules out version_length
    // and version_hidden.
    EXPECT_EQ(none.find("\"version"), std::string::npos) << none;
    std::string v1 = json_of_table("x", version_v1(false));
    EXPECT_NE(v1.find("\"name\":\"x\",\"name_length\":1,\"version\":\"V1\",\"version_length\":2,"
                      "\"version_hidden\":false,"),
              std::string::npos)
        << v1;
    EXPECT_NE(json_of_table("x", version_v1(true)).find("\"version_hidden\":true"),
              std::string::npos);
}

TEST(JsonPrinter, TablesAreFieldsAndHashesNumbers)
{
    std::string line = json_of_table("a");
    // The whole output is compared, so the order of the fields is fixed too. The table's line
    // gives the number of unreachable symbols, and each then has a line of its own, tied to the
    // table by file and table_id. The hash 0x61 is written as the number 97.
    EXPECT_EQ(line,
              "{\"type\":\"table\",\"file\":\"f\",\"table_id\":0,\"table\":{\"format\":\"sysv\","
              "\"section\":"
              "{\"index\":2,\"name\":\".hash\"},\"loaders_use\":true,\"glibc_searches\":false},"
              "\"symbols_checked\":1,"
              "\"buckets\":2,\"longest_chain\":1,\"verdict\":\"unsound\",\"unreachable\":1}\n"
              "{\"type\":\"unreachable\",\"file\":\"f\",\"table_id\":0,"
              "\"symbol\":{\"index\":1,\"name\":\"a\",\"name_length\":1,\"value\":0,\"size\":0,"
              "\"binding\":\"LOCAL\",\"type\":\"NOTYPE\",\"visibility\":\"DEFAULT\",\"shndx\":0},"
              "\"hash\":97,\"bucket\":1,\"reason\":\"not_in_chain\"}\n");
    string_sink s;
    // A table known from its dynamic entry alone has no section, so the JSON carries a "dynamic"
    // object in place of "section", with the address 0x2a8 as the number 680.
    table_id dynamic{hash_format::gnu, std::nullopt, region::dynamic_entry(dt::gnu_hash, 0x2a8),
                     true};
    make_json_printer(false, s)->table("f", dynamic, report_with("a"));
    EXPECT_NE(s.out_text.find("\"table\":{\"format\":\"gnu\",\"dynamic\":{\"tag\":\"DT_GNU_HASH\","
                              "\"address\":680},\"loaders_use\":true,\"glibc_searches\":false}"),
              std::string::npos)
        << s.out_text;
}

TEST(JsonPrinter, CutsLongNamesAsTheTextDoesAndGivesTheirLength)
{
    std::string name(5000, 'x');
    std::string line = json_of_table(name, version_v1(false));
    std::string cut =
        "\"name\":\"" + std::string(4096, 'x') + "\",\"name_length\":5000,\"version\":\"V1\",";
    EXPECT_NE(line.find(cut), std::string::npos) << line.substr(0, 300);
    // Together with the search above this pins the cut at exactly 4096: a longer run of x anywhere
    // in the output would fail here.
    EXPECT_EQ(line.find(std::string(4097, 'x')), std::string::npos);
}

TEST(JsonPrinter, CutsVersionsAndWhatWasPrintedBeforeAsTheTextDoes)
{
    // The text cuts at 4096 characters printed: 1024 bytes of \x01.
    const std::string name(5000, '\x01'), version(200, 'V');
    symbol_version v = version_v1(false);
    v.name = version;
    table_report r = report_with(name, v);
    // The same entry twice in one report: its second printing must be the short form, marked as
    // repeated.
    r.unreachable.push_back(r.unreachable.front());
    string_sink s;
    make_json_printer(false, s)->table("f", sysv_section(".hash"), r);
    std::string json_name;
    for (int i = 0; i < 1024; ++i)
        json_name += "\\u0001";
    const std::string first = "\"name\":\"" + json_name + "\",\"name_length\":5000,\"version\":\"" +
                              version + "\",\"version_length\":200,\"version_hidden\":false,";
    // What was printed before gets 64 characters of text: 16 bytes of \x01 at four each, so 16 * 6
    // characters of JSON, and 64 of the version's V. The lengths remain the full ones.
    const std::string again =
        "\"name\":\"" + json_name.substr(0, 16 * 6) +
        "\",\"name_length\":5000,\"name_repeated\":true,\"version\":\"" + version.substr(0, 64) +
        "\",\"version_length\":200,\"version_repeated\":true,\"version_hidden\":false,";
    EXPECT_NE(s.out_text.find(first), std::string::npos) << s.out_text.substr(0, 400);
    EXPECT_NE(s.out_text.find(again), std::string::npos)
        << s.out_text.substr(s.out_text.size() - 600);
}

TEST(JsonPrinter, ChainLengthsOnlyWithStats)
{
    // The closing brace and newline in the searched text also require chain_lengths to be the last
    // field of its line.
    for (bool stats : {false, true})
        EXPECT_EQ(json_of_table("a", {}, stats).find(",\"chain_lengths\":[1,1]}\n") !=
                      std::string::npos,
                  stats);
}

TEST(JsonPrinter, ErrorsHaveAKindAMessageAndWhereTheyAre)
{
    string_sink s;
    auto p = make_json_printer(false, s);
    // The region that leads the message is used twice: as words in "message", and as fields in
    // "where". The second error has no region among its parts, so its line has no "where" at all.
    p->error("a\"\\\x01.so",
             {file_error::kind::malformed,
              elf_error(region::table_section(3, hash_format::gnu), ": nbuckets is zero").parts()});
    p->error("b", {file_error::kind::no_such_file, {{"no such file", std::nullopt}}});
    EXPECT_EQ(s.out_text,
              "{\"type\":\"error\",\"file\":\"a\\\"\\\\\\u0001.so\",\"error_kind\":\"malformed\","
              "\"message\":\"GNU hash table in section 3: nbuckets is zero\",\"where\":{\"place\":"
              "\"section\",\"index\":3,\"table\":\"gnu\"}}\n"
              "{\"type\":\"error\",\"file\":\"b\",\"error_kind\":\"no_such_file\",\"message\":\"no "
              "such file\"}\n");
    // JSON errors go to the output stream with the other records, unlike those of the text
    // printer.
    EXPECT_EQ(s.err_text, "");
}

TEST(TextPrinter, TableLabelsFromTheirFields)
{
    EXPECT_EQ(table_label(sysv_section(".hash")), "section 2 (.hash, SysV)");
    EXPECT_EQ(table_label(sysv_section("")), "section 2 (SysV)");
    // The name is escaped within the label, and a table no loader uses says so at the end.
    EXPECT_EQ(table_label(sysv_section("h\xff", false)),
              "section 2 (h\\xff, SysV, which no loader uses)");
    table_id dynamic{hash_format::gnu, std::nullopt, region::dynamic_entry(dt::gnu_hash, 0x2a8),
                     true};
    EXPECT_EQ(table_label(dynamic), "DT_GNU_HASH at 0x2a8");
}

TEST(TextPrinter, ErrorsNameTheirPlaces)
{
    string_sink s;
    // The file name "-" is shown as standard input. Both regions are spelled out where they stand
    // between the pieces of the message.
    make_text_printer(false, s)
        ->error("-", {file_error::kind::malformed,
                      elf_error("the hash tables in ", region::section(3), " and ",
                                region::dynamic_entry(dt::hash, 0x1c8), " overlap")
                          .parts()});
    EXPECT_EQ(
        s.err_text,
        "elfhash: standard input: the hash tables in section 3 and DT_HASH at 0x1c8 overlap\n");
}

TEST(TextPrinter, DisagreementsFromTheirFields)
{
    section_ref hash{4, ".hash"};
    const region dt_hash = region::dynamic_entry(dt::hash, 0x2a8);
    using d = disagreement;
    // The two numbers before the region are what the section says and what it is compared with.
    // Offsets and addresses print in hexadecimal (680 is 0x2a8, 700 is 0x2bc) and sizes in
    // decimal. For a type, the expected number is printed by its name and the section's own as a
    // number. The 4 in the symbol table's row is the section whose symbol table it is.
    struct {
        disagreement in;
        std::string out;
    } cases[] = {
        {{d::field::offset, d::role::table, hash, 0, 680, 700, dt_hash},
         "section 4 (.hash): offset 0x2a8, but DT_HASH at 0x2a8 is at offset 0x2bc"},
        {{d::field::address, d::role::table, hash, 0, 0x10, 0x2a8, dt_hash},
         "section 4 (.hash): address 0x10, but DT_HASH at 0x2a8 is at 0x2a8"},
        {{d::field::size, d::role::table, hash, 0, 20, 24, dt_hash},
         "section 4 (.hash): 20 bytes, but DT_HASH at 0x2a8 has 24"},
        {{d::field::type, d::role::table, hash, 0, 1, 0x6ffffff6, dt_hash},
         "section 4 (.hash), at the address of DT_HASH at 0x2a8, is not of type SHT_GNU_HASH "
         "(its type is 0x1)"},
        {{d::field::type, d::role::symbol_table, {5, ""}, 4, 2, 11, dt_hash},
         "section 5, the symbol table of section 4, is not of type SHT_DYNSYM (its type is 0x2)"},
        {{d::field::link, d::role::string_table, {5, ".dynsym"}, 0, 0, 0, dt_hash},
         "section 5 (.dynsym) links to no string table (section 0)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(disagreement_text(c.in), c.out);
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
    // The same totals, now as a lookup run: found and missed take the place of sound and unsound,
    // and the sound count still set is not shown. Files and skipped carry over from above.
    t.lookup = true;
    t.tables = 3;
    t.lookups = 1;
    t.unusable = 0;
    // Debug files are named when there are some; the first summary, with none, leaves them out.
    t.debug_files = 2;
    make_text_printer(false, s)->summary(t);
    // Both printers wrote to one sink, so the two summaries follow each other. Zero takes the
    // plural, as in "0 files unusable".
    EXPECT_EQ(s.err_text,
              "elfhash: 2 files, 1 table: 1 sound, 0 unsound, 1 file unusable, 0 without a hash "
              "table, 3 skipped (not ELF)\n"
              "elfhash: 2 files, 3 tables, 1 lookup: 0 found, 0 missed, 0 files unusable, 0 "
              "without a hash table, 3 skipped (not ELF), 2 debug files\n");
    EXPECT_EQ(s.out_text, "");
}

} // namespace
