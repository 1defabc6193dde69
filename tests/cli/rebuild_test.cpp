// SPDX-License-Identifier: MIT
// The tables' rebuilds (hash_table::rebuild) against the linkers: a table
// a linker wrote right, rebuilt from its symbols, is the linker's own, byte
// for byte, in each class, byte order and SysV word size; and the GNU
// tables that cannot be rebuilt in place say why, with fields that hold.
//   elfhash_rebuild_tests --corrupt=CORRUPT_ELF --scratch=DIR --table=FILE:FORMAT...
// Each --table names a file and the format of the table in it to rebuild:
// sysv, gnu or mips_xhash.
#include "hash_function.hpp"
#include "opened_file.hpp"
#include "lookup_rule.hpp"
#include "table_check.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace elfhash::cli;

struct named_table {
    std::string file;
    hash_format format;
};
struct {
    std::string corrupt, scratch;
    std::vector<named_table> tables;
} config;

using opened = elfhash_test::opened_file;

// The table rebuilt: its own bytes, then the rebuild's.
struct rebuilt {
    std::vector<unsigned char> own, bytes;
    std::optional<rebuild_refusal> refusal;
};

rebuilt rebuild(const opened &o, const found_table &t)
{
    extent room = t.table->header();
    room.size = t.room;
    const unsigned char *at = o.file->contents(room);
    rebuilt r;
    r.own.assign(at, at + room.size);
    r.bytes = r.own;
    r.refusal = t.table->rebuild(wanted, r.bytes.data(), room.size);
    return r;
}

// The copy of path that corrupt_elf's mode makes, on the symbol name for
// the modes that break one.
std::string broken(const std::string &mode, const std::string &path, const std::string &name = "-")
{
    const std::string copy = config.scratch + "/rebuild-" + mode + ".so";
    const std::string command =
        "'" + config.corrupt + "' " + mode + " '" + path + "' '" + copy + "' '" + name + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return copy;
}

TEST(Rebuild, GivesTheTableTheLinkerWrote)
{
    ASSERT_FALSE(config.tables.empty());
    for (const named_table &named : config.tables) {
        SCOPED_TRACE(named.file);
        const opened o(named.file);
        const found_table *t = o.of(named.format);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(check_table(*t->table).unreachable.empty());
        const rebuilt r = rebuild(o, *t);
        EXPECT_FALSE(r.refusal);
        EXPECT_EQ(r.bytes, r.own);
    }
}

TEST(Rebuild, FixesWhatACorruptionBroke)
{
    // Each class of broken word, on the first GNU fixture given, which
    // defines printf.
    const named_table *gnu = nullptr;
    for (const named_table &t : config.tables)
        if (!gnu && t.format == hash_format::gnu)
            gnu = &t;
    ASSERT_NE(gnu, nullptr);
    const opened whole(gnu->file);
    const extent &e = whole.of(hash_format::gnu)->table->header();
    const std::vector<unsigned char> right(whole.file->contents(e),
                                           whole.file->contents(e) + e.size);
    for (const char *mode : {"gnu-bloom", "gnu-chain-word", "gnu-bucket-late", "gnu-bucket-empty",
                             "gnu-chain-cut", "gnu-last-bucket-empty"}) {
        SCOPED_TRACE(mode);
        const opened o(broken(mode, gnu->file, "printf"));
        const found_table *t = o.of(hash_format::gnu);
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(check_table(*t->table).unreachable.empty());
        rebuilt r = rebuild(o, *t);
        ASSERT_FALSE(r.refusal);
        r.bytes.resize(right.size());
        EXPECT_EQ(r.bytes, right);
    }
}

std::uint32_t gnu_bucket(const opened &o, const found_table &t, std::size_t symbol)
{
    const std::uint64_t nbuckets = o.file->read(o.file->contents(t.table->header()), 4);
    return static_cast<std::uint32_t>(hash_of(hash_function::gnu, t.table->symbols().name(symbol)) %
                                      nbuckets);
}

TEST(Rebuild, RefusesRunsThatAreNotGroupedByBucket)
{
    for (const named_table &named : config.tables) {
        if (named.format != hash_format::gnu)
            continue;
        SCOPED_TRACE(named.file);
        const opened o(broken("gnu-unordered", named.file));
        const found_table &t = *o.of(hash_format::gnu);
        const rebuilt r = rebuild(o, t);
        ASSERT_TRUE(r.refusal);
        EXPECT_EQ(r.refusal->why, rebuild_refusal::reason::runs_not_grouped);
        // The symbol is in the bucket it names, which an earlier symbol's
        // run had, with others between.
        EXPECT_EQ(gnu_bucket(o, t, r.refusal->symbol), r.refusal->bucket);
        EXPECT_EQ(gnu_bucket(o, t, r.refusal->run_end), r.refusal->bucket);
        EXPECT_LT(r.refusal->run_end + 1, r.refusal->symbol);
        EXPECT_NE(gnu_bucket(o, t, r.refusal->symbol - 1), r.refusal->bucket);
    }
}

TEST(Rebuild, RefusesASymbolBelowSymoffset)
{
    for (const named_table &named : config.tables) {
        if (named.format != hash_format::gnu)
            continue;
        SCOPED_TRACE(named.file);
        const opened whole(named.file);
        const std::uint64_t symoffset = whole.file->read(
            whole.file->contents(whole.of(hash_format::gnu)->table->header()) + 4, 4);
        const opened o(broken("gnu-below-symoffset", named.file));
        const rebuilt r = rebuild(o, *o.of(hash_format::gnu));
        ASSERT_TRUE(r.refusal);
        EXPECT_EQ(r.refusal->why, rebuild_refusal::reason::below_symoffset);
        EXPECT_EQ(r.refusal->symbol, symoffset);
        EXPECT_EQ(r.refusal->limit, symoffset + 1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const std::string &key) {
            return arg.compare(0, key.size(), key) == 0 ? arg.substr(key.size()) : std::string();
        };
        if (!value("--corrupt=").empty()) {
            config.corrupt = value("--corrupt=");
        } else if (!value("--scratch=").empty()) {
            config.scratch = value("--scratch=");
        } else if (!value("--table=").empty()) {
            const std::string t = value("--table=");
            const std::size_t colon = t.rfind(':');
            const std::string format = t.substr(colon + 1);
            config.tables.push_back({t.substr(0, colon), format == "gnu" ? hash_format::gnu
                                                         : format == "mips_xhash"
                                                             ? hash_format::mips_xhash
                                                             : hash_format::sysv});
        } else {
            std::fprintf(stderr, "elfhash_rebuild_tests: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
