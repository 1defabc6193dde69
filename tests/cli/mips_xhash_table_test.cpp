// SPDX-License-Identifier: MIT
// The MIPS xhash table through the hash_table interface, on tables written
// in memory: .dynsym in an order of its own, the hashed symbols mixed with
// those the table leaves out, found through the translation entries of
// their positions; each way a symbol is missed, each malformed table, and
// the reach DT_MIPS_SYMTABNO gives a table the dynamic segment names.
#include "table_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace elfhash_test;
using elfhash::cli::hash_format;
using elfhash::cli::miss_reason;
using elfhash::cli::table_report;

constexpr std::uint32_t nbuckets = 4, bloom_size = 8, bloom_shift = 6;

const encoding encodings[] = {{false, false}, {false, true}, {true, false}, {true, true}};

std::string name(const encoding &e)
{
    return std::string(e.is64 ? "ELF64" : "ELF32") + (e.big ? " big-endian" : " little-endian");
}

// Symbols 1 and 4 are undefined, and left out of the table.
std::vector<symbol_def> symbols()
{
    std::vector<symbol_def> s;
    for (const char *n : {"puts", "printf", "a", "exit", "elf_hash", "abc", "main", "malloc",
                          "free", "strlen", "x", "y", "zeta", "qsort"})
        s.push_back({n});
    s[0] = {"puts", 0, 0, 0x12, 0};
    s[3] = {"exit", 0, 0, 0x12, 0};
    return s;
}
const std::vector<std::uint32_t> hashed = {2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

struct layout {
    encoding e;
    std::vector<symbol_def> syms = symbols();
    std::vector<std::string> names = names_of(syms);
    xhash_words w;

    explicit layout(const encoding &e_)
        : e(e_), w(names, hashed, nbuckets, bloom_size, bloom_shift, 8 * e_.address_size())
    {
    }
    std::size_t bits() const { return 8 * e.address_size(); }
    std::uint32_t bucket_of(std::size_t symbol) const
    {
        return gnu_hash_of(names[symbol]) % nbuckets;
    }
    // The position whose translation entry names the symbol.
    std::size_t position_of(std::size_t symbol) const
    {
        auto at = std::find(w.translation.begin(), w.translation.end(), symbol);
        return w.symoffset() + static_cast<std::size_t>(at - w.translation.begin());
    }
    std::uint32_t &translation_at(std::size_t position)
    {
        return w.translation[position - w.symoffset()];
    }
    table_file file(const bytes &table, std::uint16_t machine = em_mips,
                    const std::vector<std::pair<std::uint64_t, std::uint64_t>> &dynamic = {}) const
    {
        return table_file(e, machine, syms, hash_format::mips_xhash, table, 4, dynamic);
    }
    table_file file() const { return file(w.encode(e)); }
    std::vector<std::pair<std::size_t, miss_reason>> misses() const
    {
        table_file f = file();
        std::vector<std::pair<std::size_t, miss_reason>> got;
        for (const auto &u : f.open()->check(wanted).unreachable) {
            got.emplace_back(u.index, u.reason);
            EXPECT_EQ(u.name, names[u.index]);
            EXPECT_EQ(u.bucket, bucket_of(u.index));
        }
        return got;
    }
    std::string refusal(const bytes &table) const { return file(table).refusal(); }
    std::string refusal() const { return refusal(w.encode(e)); }
};

using list = std::vector<std::pair<std::size_t, miss_reason>>;

TEST(MipsXhashTable, SoundTablesAreCheckedAndWalkedThroughTheTranslation)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        const layout l(e);
        // The order of .dynsym is not the table's.
        ASSERT_NE(l.w.translation, hashed);
        table_file f = l.file();
        auto t = f.open();
        EXPECT_EQ(t->format(), hash_format::mips_xhash);
        table_report r = t->check(wanted);
        EXPECT_EQ(r.symbols_checked, hashed.size());
        EXPECT_EQ(r.buckets, nbuckets);
        EXPECT_TRUE(r.unreachable.empty());
        for (std::uint32_t s : hashed) {
            met m = walk_of(*t, l.names[s]);
            EXPECT_EQ(m.symbols, std::vector<std::size_t>{s}) << l.names[s];
            EXPECT_EQ(m.walk.bucket, l.bucket_of(s));
            EXPECT_EQ(m.walk.compared, l.position_of(s) - l.w.gnu.buckets[l.bucket_of(s)] + 1)
                << l.names[s];
        }
        EXPECT_TRUE(walk_of(*t, "puts").symbols.empty());
    }
}

TEST(MipsXhashTable, EachWayASymbolIsMissed)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        const std::size_t c = 8 * e.address_size();
        // A translation entry that names a symbol the table leaves out: the
        // symbol it named has none.
        layout none(e);
        none.translation_at(none.position_of(7)) = 1;
        EXPECT_EQ(none.misses(), (list{{7, miss_reason::no_translation}}));

        // Two translation entries of one run swapped: each position's chain
        // word is the other symbol's hash.
        layout swapped(e);
        std::size_t p = swapped.w.symoffset();
        while (swapped.bucket_of(swapped.translation_at(p)) !=
               swapped.bucket_of(swapped.translation_at(p + 1)))
            ++p;
        const std::uint32_t s1 = swapped.translation_at(p), s2 = swapped.translation_at(p + 1);
        std::swap(swapped.translation_at(p), swapped.translation_at(p + 1));
        list got = swapped.misses();
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (list{{std::min(s1, s2), miss_reason::chain_word_mismatch},
                             {std::max(s1, s2), miss_reason::chain_word_mismatch}}));
        table_file sf = swapped.file();
        auto st = sf.open();
        EXPECT_TRUE(walk_of(*st, swapped.names[s1]).symbols.empty());

        // A bucket emptied: every symbol of its run is in none.
        layout empty(e);
        const std::uint32_t b = empty.bucket_of(7);
        empty.w.gnu.buckets[b] = 0;
        list expected;
        for (std::uint32_t s : hashed)
            if (empty.bucket_of(s) == b)
                expected.emplace_back(s, miss_reason::not_in_run);
        EXPECT_EQ(empty.misses(), expected);

        // A Bloom word cleared: the symbols whose bits it holds, first of
        // all reasons, even for a symbol no translation entry names.
        layout bloom(e);
        const std::uint32_t h7 = gnu_hash_of(bloom.names[7]), word = (h7 / c) % bloom_size;
        bloom.w.gnu.bloom[word] = 0;
        bloom.translation_at(bloom.position_of(7)) = 1;
        expected.clear();
        for (std::uint32_t s : hashed)
            if ((gnu_hash_of(bloom.names[s]) / c) % bloom_size == word)
                expected.emplace_back(s, miss_reason::bloom_clear);
        EXPECT_EQ(bloom.misses(), expected);
    }
}

TEST(MipsXhashTable, TablesNoLoaderCanUseAreRefused)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        const std::string t = "[table in section 3, MIPS xhash]: ";
        const layout sound(e);
        EXPECT_EQ(sound.refusal(), "no error");
        const std::size_t last = sound.names.size() - 1, n = sound.names.size(); // 15
        for (std::uint32_t outside : {static_cast<std::uint32_t>(n), 0x7fffffffu}) {
            layout l = sound;
            l.translation_at(last) = outside;
            EXPECT_EQ(l.refusal(), t + "the translation entry of position " + std::to_string(last) +
                                       " holds symbol index " + std::to_string(outside) +
                                       ", outside the 15 entries of its symbol table");
        }
        layout twice = sound;
        twice.translation_at(last) = twice.translation_at(last - 1);
        EXPECT_EQ(twice.refusal(), t + "the translation entries of positions " +
                                       std::to_string(last - 1) + " and " + std::to_string(last) +
                                       " both name symbol " +
                                       std::to_string(twice.translation_at(last)));
        bytes b = sound.w.encode(e);
        b.pop_back();
        EXPECT_EQ(sound.refusal(b), t + "its chains and translation of 12 positions need " +
                                        std::to_string(b.size() + 1) + " bytes, more than its " +
                                        std::to_string(b.size()));
        // Two buckets that start one run: walked, the later one's own
        // symbols missed, and the join said by position.
        layout shared = sound;
        std::vector<std::uint32_t> runs;
        for (std::uint32_t k = 0; k < nbuckets; ++k)
            if (shared.w.gnu.buckets[k] != 0)
                runs.push_back(k);
        ASSERT_GE(runs.size(), 2u);
        shared.w.gnu.buckets[runs[1]] = shared.w.gnu.buckets[runs[0]];
        table_report r = shared.file().open()->check(wanted);
        ASSERT_EQ(r.oddities.size(), 1u);
        EXPECT_EQ(r.oddities[0].bucket, runs[1]);
        EXPECT_EQ(r.oddities[0].other, runs[0]);
        EXPECT_EQ(r.oddities[0].symbol, shared.w.gnu.buckets[runs[0]]);
        ASSERT_FALSE(r.unreachable.empty());
        for (const auto &u : r.unreachable)
            EXPECT_EQ(u.reason, miss_reason::not_in_run);
    }
}

TEST(MipsXhashTable, ReachIsWhatDtMipsSymtabnoPlaces)
{
    const encoding e{true, false};
    const layout l(e);
    const bytes table = l.w.encode(e);
    const std::uint64_t chains = 16 + bloom_size * 8 + 4 * nbuckets;
    table_file mips = l.file(table, em_mips, {{dt_mips_symtabno, 15}, {dt_null, 0}});
    elfhash::cli::table_reach r =
        elfhash::cli::mips_xhash_table_reach(mips.file(), mips.table(), mips.dynamic());
    EXPECT_EQ(r.size, chains + 8 * 12);
    EXPECT_EQ(r.size, table.size());
    EXPECT_EQ(r.symbols, 15u);
    // A count the bytes cannot hold leaves them all to the table's check.
    table_file more = l.file(table, em_mips, {{dt_mips_symtabno, 16}, {dt_null, 0}});
    r = elfhash::cli::mips_xhash_table_reach(more.file(), more.table(), more.dynamic());
    EXPECT_EQ(r.size, table.size());
    EXPECT_EQ(r.symbols, 16u);
    // The tag is a MIPS one: another machine's file has no such entry.
    const std::string missing = "the dynamic segment gives DT_MIPS_XHASH but no DT_MIPS_SYMTABNO";
    table_file other = l.file(table, em_x86_64, {{dt_mips_symtabno, 15}, {dt_null, 0}});
    EXPECT_EQ(error_of([&] {
                  elfhash::cli::mips_xhash_table_reach(other.file(), other.table(),
                                                       other.dynamic());
              }),
              missing);
    table_file bare = l.file(table);
    EXPECT_EQ(error_of([&] {
                  elfhash::cli::mips_xhash_table_reach(bare.file(), bare.table(), bare.dynamic());
              }),
              missing);
}

TEST(MipsXhashTable, ARebuildLaysThePositionsOutWithTheirTranslation)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        const std::size_t c = 8 * e.address_size();
        const layout sound(e);
        const bytes right = sound.w.encode(e);
        table_file sf = sound.file();
        table_file::rebuilt r = sf.rebuild();
        EXPECT_FALSE(r.refusal);
        EXPECT_EQ(r.table, right);

        // A bucket emptied, a Bloom word cleared: rebuilt to the sound table.
        layout empty(e);
        empty.w.gnu.buckets[empty.bucket_of(7)] = 0;
        layout bloom(e);
        bloom.w.gnu.bloom[(gnu_hash_of(bloom.names[7]) / c) % bloom_size] = 0;
        for (const layout *broken : {&empty, &bloom}) {
            table_file bf = broken->file();
            r = bf.rebuild();
            EXPECT_FALSE(r.refusal);
            EXPECT_EQ(r.table, right);
        }

        // Translation entries of two runs swapped: each position goes to its
        // symbol's bucket, and every symbol is found.
        layout swapped(e);
        const std::size_t p = swapped.position_of(7);
        std::size_t q = swapped.w.symoffset();
        while (swapped.bucket_of(swapped.translation_at(q)) == swapped.bucket_of(7))
            ++q;
        std::swap(swapped.translation_at(p), swapped.translation_at(q));
        ASSERT_FALSE(swapped.misses().empty());
        table_file wf = swapped.file();
        r = wf.rebuild();
        ASSERT_FALSE(r.refusal);
        table_file fixed = swapped.file(r.table);
        EXPECT_TRUE(fixed.open()->check(wanted).unreachable.empty());

        // A translation entry that names a symbol the table leaves out: the
        // symbol it named has no position, and the rebuild none to give it.
        layout none(e);
        none.translation_at(none.position_of(7)) = 1;
        table_file nf = none.file();
        r = nf.rebuild();
        ASSERT_TRUE(r.refusal);
        EXPECT_EQ(r.refusal->why, elfhash::cli::rebuild_refusal::reason::no_translation);
        EXPECT_EQ(r.refusal->symbol, 7u);
    }
}

} // namespace
