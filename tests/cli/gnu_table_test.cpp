// SPDX-License-Identifier: MIT
// The GNU table through the hash_table interface, on tables written in
// memory in each class and byte order: checks and walks, the Bloom filter
// of the class's word size, each way a symbol is missed and which reason
// comes first, and each table no loader can use.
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
using elfhash::cli::table_oddity;
using elfhash::cli::table_report;

const std::vector<std::string> hashed = {"printf", "a", "elf_hash", "abc", "main", "malloc",
                                         "free", "strlen", "x", "y", "zeta", "qsort"};
constexpr std::uint32_t nbuckets = 4, symoffset = 3, bloom_shift = 6;

const encoding encodings[] = {{false, false}, {false, true}, {true, false}, {true, true}};

std::string name(const encoding &e)
{
    return std::string(e.is64 ? "ELF64" : "ELF32") + (e.big ? " big-endian" : " little-endian");
}

// Two undefined symbols below symoffset, as linkers put them, then the
// hashed ones in the order of their buckets.
std::vector<symbol_def> symbols()
{
    std::vector<symbol_def> s{{"puts", 0, 0, 0x12, 0}, {"exit", 0, 0, 0x12, 0}};
    for (const std::string &n : gnu_words::sorted_by_bucket(hashed, nbuckets))
        s.push_back({n});
    return s;
}

struct layout {
    encoding e;
    std::vector<symbol_def> syms = symbols();
    std::vector<std::string> names = names_of(syms);
    gnu_words w;

    explicit layout(const encoding &e_, std::uint32_t bloom_size = 2,
                    std::uint32_t offset = symoffset)
        : e(e_), w(names, offset, nbuckets, bloom_size, bloom_shift, 8 * e_.address_size())
    {
    }
    std::size_t bits() const { return 8 * e.address_size(); }
    std::size_t index_of(const std::string &n) const
    {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == n)
                return i;
        return 0;
    }
    std::uint32_t bucket_of(std::size_t i) const { return gnu_hash_of(names[i]) % nbuckets; }
    // Whether the Bloom filter lets a lookup of the name through.
    bool passes(const std::string &n) const
    {
        const std::uint32_t h = gnu_hash_of(n);
        const std::size_t c = bits();
        std::uint64_t word = w.bloom[(h / c) % w.bloom_size];
        return (word >> (h % c) & 1) != 0 && (word >> ((h >> w.bloom_shift) % c) & 1) != 0;
    }
    table_file file(const bytes &table) const
    {
        return table_file(e, em_x86_64, syms, hash_format::gnu, table);
    }
    table_file file() const { return file(w.encode(e)); }
    std::string refusal(const bytes &table) const { return file(table).refusal(); }
    std::string refusal() const { return refusal(w.encode(e)); }
};

TEST(GnuTable, SoundTablesAreCheckedAndWalked)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        layout l(e);
        table_file f = l.file();
        auto t = f.open();
        EXPECT_EQ(t->format(), hash_format::gnu);
        table_report r = t->check(wanted);
        EXPECT_EQ(r.symbols_checked, hashed.size()); // not the undefined ones
        EXPECT_EQ(r.buckets, nbuckets);
        EXPECT_TRUE(r.unreachable.empty());
        std::vector<std::uint64_t> runs(nbuckets, 0);
        for (std::size_t i = symoffset; i < l.names.size(); ++i)
            ++runs[l.bucket_of(i)];
        std::vector<std::uint64_t> chart(*std::max_element(runs.begin(), runs.end()) + 1, 0);
        for (std::uint64_t n : runs)
            ++chart[n];
        EXPECT_EQ(r.chain_lengths, chart);
        EXPECT_EQ(r.longest_chain, chart.size() - 1);

        for (std::size_t i = symoffset; i < l.names.size(); ++i) {
            met m = walk_of(*t, l.names[i]);
            EXPECT_EQ(m.symbols, std::vector<std::size_t>{i}) << l.names[i];
            EXPECT_EQ(m.walk.hash, gnu_hash_of(l.names[i]));
            EXPECT_EQ(m.walk.bucket, l.bucket_of(i));
            EXPECT_FALSE(m.walk.filtered);
            // Its run starts at its bucket's word; each symbol before it is compared.
            EXPECT_EQ(m.walk.compared, i - l.w.buckets[l.bucket_of(i)] + 1) << l.names[i];
        }
        // Names no symbol has: one the Bloom filter rules out compares
        // nothing, one it lets through walks its bucket's whole run.
        std::string out, through;
        for (int k = 0; out.empty() || through.empty(); ++k) {
            std::string n = "absent" + std::to_string(k);
            (l.passes(n) ? through : out) = n;
        }
        met filtered = walk_of(*t, out), walked = walk_of(*t, through);
        EXPECT_TRUE(filtered.walk.filtered);
        EXPECT_EQ(filtered.walk.compared, 0u);
        EXPECT_TRUE(filtered.symbols.empty());
        EXPECT_FALSE(walked.walk.filtered);
        EXPECT_EQ(walked.walk.compared, runs[gnu_hash_of(through) % nbuckets]);
        EXPECT_TRUE(walked.symbols.empty());
        // The undefined symbols below symoffset are never met.
        EXPECT_TRUE(walk_of(*t, "puts").symbols.empty());
    }
}

// The first symbol whose own run holds another after it.
std::size_t first_of_long_run(const layout &l)
{
    for (std::uint32_t b = 0; b < nbuckets; ++b) {
        std::size_t i = l.w.buckets[b];
        if (i != 0 && (l.w.chains[i - l.w.symoffset] & 1) == 0)
            return i;
    }
    return 0;
}

TEST(GnuTable, EachWayASymbolIsMissed)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        const std::size_t c = 8 * e.address_size();
        auto misses = [&](const layout &l) {
            table_file f = l.file();
            table_report r = f.open()->check(wanted);
            std::vector<std::pair<std::size_t, miss_reason>> got;
            for (const auto &u : r.unreachable) {
                got.emplace_back(u.index, u.reason);
                EXPECT_EQ(u.hash, gnu_hash_of(l.names[u.index]));
                EXPECT_EQ(u.bucket, l.bucket_of(u.index));
                EXPECT_EQ(u.name, l.names[u.index]);
            }
            return got;
        };
        using list = std::vector<std::pair<std::size_t, miss_reason>>;

        // symoffset one past the first hashed symbol: below it no lookup looks.
        layout below(e, 2, symoffset + 1);
        EXPECT_EQ(misses(below), (list{{symoffset, miss_reason::below_symoffset}}));

        // A Bloom bit of one symbol cleared, one no other symbol needs.
        layout bloom(e, 8);
        std::size_t k = 0;
        std::uint32_t h = 0;
        for (std::size_t i = symoffset; i < bloom.names.size() && k == 0; ++i) {
            h = gnu_hash_of(bloom.names[i]);
            k = i;
            for (std::size_t j = symoffset; j < bloom.names.size(); ++j) {
                std::uint32_t g = gnu_hash_of(bloom.names[j]);
                bool same_word = (g / c) % 8 == (h / c) % 8;
                if (j != i && same_word && (g % c == h % c || (g >> bloom_shift) % c == h % c))
                    k = 0;
            }
        }
        ASSERT_NE(k, 0u) << "no symbol has a Bloom bit of its own";
        bloom.w.bloom[(h / c) % 8] &= ~(std::uint64_t{1} << (h % c));
        EXPECT_EQ(misses(bloom), (list{{k, miss_reason::bloom_clear}}));
        table_file bf = bloom.file();
        auto bt = bf.open();
        EXPECT_TRUE(walk_of(*bt, bloom.names[k]).walk.filtered);

        // A bucket's run starting one symbol late: its first is in none.
        layout late(e);
        const std::size_t first = first_of_long_run(late);
        ASSERT_NE(first, 0u);
        ++late.w.buckets[late.bucket_of(first)];
        EXPECT_EQ(misses(late), (list{{first, miss_reason::not_in_run}}));

        // A chain word that is not the symbol's hash (its last-symbol bit kept).
        layout word(e);
        const std::size_t changed = symoffset + 4;
        word.w.chain_of(changed) ^= 2;
        EXPECT_EQ(misses(word), (list{{changed, miss_reason::chain_word_mismatch}}));
        table_file wf = word.file();
        auto wt = wf.open();
        met m = walk_of(*wt, word.names[changed]);
        EXPECT_TRUE(m.symbols.empty());
        std::size_t run_end = changed; // the walk goes on to the end of the run
        while ((word.w.chain_of(run_end) & 1) == 0)
            ++run_end;
        EXPECT_EQ(m.walk.compared, run_end - word.w.buckets[word.bucket_of(changed)] + 1);

        // A symbol missed twice over has the first reason of the lookup's
        // order: below symoffset, then the Bloom filter, then the run,
        // then its chain word.
        layout both(e, 8, symoffset + 1);
        std::uint32_t hb = gnu_hash_of(both.names[symoffset]);
        both.w.bloom[(hb / c) % 8] = 0;
        both.w.chain_of(symoffset + 2) ^= 2;
        both.w.bloom[(gnu_hash_of(both.names[symoffset + 2]) / c) % 8] = 0;
        list got = misses(both);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front(),
                  (std::pair<std::size_t, miss_reason>{symoffset, miss_reason::below_symoffset}));
        bool found = false;
        for (const auto &p : got)
            if (p.first == symoffset + 2) {
                EXPECT_EQ(p.second, miss_reason::bloom_clear);
                found = true;
            }
        EXPECT_TRUE(found);
        // The bucket of the last run emptied, and the chain words of its
        // symbols left out, as a table the dynamic segment gives ends at the
        // last run its buckets start: its symbols are past them.
        layout cut(e);
        const std::uint32_t last_run = cut.w.buckets[cut.bucket_of(cut.names.size() - 1)];
        cut.w.buckets[cut.bucket_of(cut.names.size() - 1)] = 0;
        cut.w.chains.resize(last_run - symoffset);
        list past;
        for (std::size_t i = last_run; i < cut.names.size(); ++i)
            past.emplace_back(i, miss_reason::past_chain_words);
        EXPECT_EQ(misses(cut), past);

        layout run_and_word(e);
        const std::size_t f2 = first_of_long_run(run_and_word);
        ++run_and_word.w.buckets[run_and_word.bucket_of(f2)];
        run_and_word.w.chain_of(f2) ^= 2;
        EXPECT_EQ(misses(run_and_word), (list{{f2, miss_reason::not_in_run}}));
    }
}

TEST(GnuTable, TablesNoLoaderCanUseAreRefused)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        const std::string t = "[table in section 3, GNU]: ";
        const layout sound(e);
        const std::size_t n = sound.names.size(); // 15
        EXPECT_EQ(sound.refusal(), "no error");
        bytes b = sound.w.encode(e);
        EXPECT_EQ(sound.refusal(bytes(b.begin(), b.begin() + 12)),
                  t + "too small for its header (12 bytes)");
        layout l = sound;
        l.w.nbuckets = 0;
        EXPECT_EQ(l.refusal(), t + "nbuckets is zero");
        for (std::uint32_t size : {0u, 3u, 6u}) {
            l = sound;
            l.w.bloom_size = size;
            EXPECT_EQ(l.refusal(),
                      t + "bloom_size " + std::to_string(size) + " is not a power of two");
        }
        for (std::uint32_t shift : {32u, 64u, 0xffffffffu}) {
            l = sound;
            l.w.bloom_shift = shift;
            EXPECT_EQ(l.refusal(), t + "bloom_shift " + std::to_string(shift) +
                                       ": loaders disagree on a shift of 32 or more");
        }
        l = sound;
        l.w.bloom_shift = 31;
        EXPECT_EQ(l.refusal(), "no error");
        const std::size_t chains = 16 + 2 * e.address_size() + 4 * nbuckets;
        EXPECT_EQ(
            sound.refusal(bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(chains) - 1)),
            t + "its Bloom filter and 4 buckets need " + std::to_string(chains) +
                " bytes, more than its " + std::to_string(chains - 1));
        l = sound;
        l.w.bloom_size = 1u << 30; // its words far past the end of the table
        EXPECT_EQ(l.refusal(),
                  t + "its Bloom filter and 4 buckets need " +
                      std::to_string(16 + (std::uint64_t{1} << 30) * e.address_size() + 16) +
                      " bytes, more than its " + std::to_string(b.size()));
        l = sound;
        l.w.symoffset = static_cast<std::uint32_t>(n + 1);
        EXPECT_EQ(l.refusal(), t + "symoffset 16 is past the 15 entries of its symbol table");

        // What the check meets in the buckets and chains.
        const std::uint32_t b0 = sound.bucket_of(symoffset);
        for (std::uint32_t index : {1u, 2u, static_cast<std::uint32_t>(n)}) {
            l = sound;
            l.w.buckets[b0] = index;
            EXPECT_EQ(l.refusal(), t + "bucket " + std::to_string(b0) + " holds symbol index " +
                                       std::to_string(index) +
                                       ", out of range (symoffset 3, 15 symbols)");
        }
        // The last run, cut short of its last chain word or of its mark.
        const std::uint32_t last_bucket = sound.bucket_of(n - 1);
        EXPECT_EQ(sound.refusal(bytes(b.begin(), b.end() - 4)),
                  t + "the chain of bucket " + std::to_string(last_bucket) +
                      " runs past the end of the table, at symbol 14");
        l = sound;
        l.w.chains.back() &= ~1u;
        EXPECT_EQ(l.refusal(),
                  t + "the chain of bucket " + std::to_string(last_bucket) +
                      " runs off the end of the symbol table without its last-symbol mark");
    }
}

// Runs that two buckets share, which no linker writes but every walk
// survives: walked as the loader walks them, and said beside the verdict.
TEST(GnuTable, RunsThatJoinAreWalked)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        const layout sound(e);
        const std::uint32_t b0 = sound.bucket_of(symoffset);
        // Two buckets that start one run: the later one's walk meets the
        // earlier one's symbols, and misses its own.
        std::uint32_t other = 0;
        while (other == b0 || sound.w.buckets[other] == 0)
            ++other;
        const std::uint32_t early = std::min(b0, other), late = std::max(b0, other);
        layout l = sound;
        l.w.buckets[late] = sound.w.buckets[early];
        table_report r = l.file().open()->check(wanted);
        ASSERT_EQ(r.oddities.size(), 1u);
        EXPECT_EQ(r.oddities[0].what, table_oddity::kind::chains_join);
        EXPECT_EQ(r.oddities[0].count, 1u);
        EXPECT_EQ(r.oddities[0].bucket, late);
        EXPECT_EQ(r.oddities[0].other, early);
        EXPECT_EQ(r.oddities[0].symbol, sound.w.buckets[early]);
        ASSERT_FALSE(r.unreachable.empty());
        for (const auto &u : r.unreachable) {
            EXPECT_EQ(u.bucket, late);
            EXPECT_EQ(u.reason, miss_reason::not_in_run);
        }
        // A run that goes on into the next: every symbol is met still.
        l = sound;
        std::size_t end_of_first = symoffset;
        while ((l.w.chain_of(end_of_first) & 1) == 0)
            ++end_of_first;
        l.w.chain_of(end_of_first) &= ~1u;
        const std::uint32_t next = sound.bucket_of(end_of_first + 1);
        r = l.file().open()->check(wanted);
        EXPECT_TRUE(r.unreachable.empty());
        ASSERT_EQ(r.oddities.size(), 1u);
        EXPECT_EQ(r.oddities[0].symbol, end_of_first + 1);
        EXPECT_EQ(std::min(r.oddities[0].bucket, r.oddities[0].other), std::min(b0, next));
        EXPECT_EQ(std::max(r.oddities[0].bucket, r.oddities[0].other), std::max(b0, next));
    }
}

TEST(GnuTable, AWalkRefusesWhatItMeets)
{
    const layout sound({true, false});
    const std::string t = "[table in section 3, GNU]: ";
    const std::size_t last = sound.names.size() - 1;
    layout l = sound;
    l.w.chains.back() &= ~1u;
    table_file f = l.file();
    auto table = f.open();
    // The walk of the last run stops at a symbol of the name, or fails at the end.
    EXPECT_EQ(walk_of(*table, l.names[last]).symbols, std::vector<std::size_t>{last});
    EXPECT_EQ(error_of([&] { walk_of(*table, l.names[last], 100); }),
              t + "the chain of bucket " + std::to_string(l.bucket_of(last)) +
                  " runs off the end of the symbol table without its last-symbol mark");
    l = sound;
    l.w.buckets[l.bucket_of(last)] = static_cast<std::uint32_t>(last + 1);
    table_file g = l.file();
    auto range = g.open();
    EXPECT_EQ(error_of([&] { walk_of(*range, l.names[last]); }),
              t + "bucket " + std::to_string(l.bucket_of(last)) +
                  " holds symbol index 15, out of range (symoffset 3, 15 symbols)");
    bytes cut = sound.w.encode(sound.e);
    cut.resize(cut.size() - 4);
    table_file h = sound.file(cut);
    auto shortened = h.open();
    EXPECT_EQ(error_of([&] { walk_of(*shortened, l.names[last]); }),
              t + "the chain of bucket " + std::to_string(l.bucket_of(last)) +
                  " runs past the end of the table, at symbol 14");
}

// The indices of the symbols a check gives as met with a hash that
// another met symbol may have: those the loader's rule compares by name.
std::vector<std::size_t> shared_hashes_of(const table_file &f)
{
    table_report r = const_cast<table_file &>(f).open()->check(wanted);
    std::vector<std::size_t> met;
    for (const auto &m : r.met)
        met.push_back(m.index);
    std::sort(met.begin(), met.end());
    return met;
}

bool holds(const std::vector<std::size_t> &all, const std::vector<std::size_t> &some)
{
    return std::all_of(some.begin(), some.end(), [&](std::size_t i) {
        return std::binary_search(all.begin(), all.end(), i);
    });
}

// The check takes a table's symbols in blocks of 2048, on one thread or
// several: symbols of one name must be found so wherever the blocks end,
// whatever lies between them.
TEST(GnuTable, SymbolsOfOneHashAreFoundAcrossTheBlocksOfTheCheck)
{
    const encoding e{true, false};
    // Many buckets: the twins' run ends one block and starts the next.
    std::vector<std::string> many;
    for (int k = 0; k < 5000; ++k)
        many.push_back("n" + std::to_string(k));
    many.push_back("twin");
    many.push_back("twin");
    const std::vector<std::string> sorted = gnu_words::sorted_by_bucket(many, 997);
    const std::size_t at = static_cast<std::size_t>(
        std::find(sorted.begin(), sorted.end(), "twin") - sorted.begin());
    // Undefined symbols below symoffset put the first twin at 4095.
    std::vector<symbol_def> syms;
    for (std::size_t k = 0; k + 1 + at < 4095; ++k)
        syms.push_back({"u" + std::to_string(k), 0, 0, 0x12, 0});
    const std::uint32_t offset = static_cast<std::uint32_t>(syms.size() + 1);
    for (const std::string &n : sorted)
        syms.push_back({n});
    const std::vector<std::string> names = names_of(syms);
    ASSERT_EQ(names[4095], "twin");
    const gnu_words w(names, offset, 997, 64, 6, 64);
    EXPECT_TRUE(
        holds(shared_hashes_of(table_file(e, em_x86_64, syms, hash_format::gnu, w.encode(e))),
              {4095, 4096}));

    // One bucket whose symbols are undefined but for the copies of one
    // name and some others: blocks with none of them, or one run of them,
    // lie between the copies.
    auto one_run = [&](const std::vector<std::size_t> &copies,
                       const std::vector<std::size_t> &others = {}) {
        std::vector<symbol_def> s;
        for (std::size_t i = 1; i < 7000; ++i)
            s.push_back({"u" + std::to_string(i), 0, 0, 0x12, 0});
        for (std::size_t i : copies)
            s[i - 1] = {"twin"};
        for (std::size_t i : others)
            s[i - 1] = {"other" + std::to_string(i)};
        const gnu_words one(names_of(s), 1, 1, 1, 6, 64);
        return table_file(e, em_x86_64, s, hash_format::gnu, one.encode(e));
    };
    EXPECT_TRUE(holds(shared_hashes_of(one_run({2047, 6500})), {2047, 6500}));
    EXPECT_TRUE(holds(shared_hashes_of(one_run({100, 3000, 6500})), {100, 3000, 6500}));
    EXPECT_TRUE(holds(shared_hashes_of(one_run({100, 6500}, {3000})), {100, 6500}));
    // More symbols in a run than are compared with each other.
    auto from = [](std::size_t first, std::size_t end) {
        std::vector<std::size_t> v;
        for (std::size_t i = first; i < end; ++i)
            v.push_back(i);
        return v;
    };
    const std::vector<std::size_t> all = from(2040, 2060);
    EXPECT_TRUE(holds(shared_hashes_of(one_run(all)), all));
    EXPECT_TRUE(holds(shared_hashes_of(one_run({2100, 2120}, from(2101, 2120))), {2100, 2120}));
    EXPECT_TRUE(holds(shared_hashes_of(one_run({10, 2120}, from(2100, 2120))), {10, 2120}));
    std::vector<std::size_t> others = from(2041, 2056);
    EXPECT_TRUE(holds(shared_hashes_of(one_run({2040, 2056}, others)), {2040, 2056}));
    EXPECT_TRUE(holds(shared_hashes_of(one_run({2063, 4200}, from(2048, 2063))), {2063, 4200}));
}

TEST(GnuTable, ReachOfATableTheDynamicSegmentGivesWithoutASize)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        const layout sound(e);
        bytes b = sound.w.encode(e);
        const std::size_t size = b.size();
        b.resize(size + 64, 0xee); // the rest of the segment, no last-symbol mark in it
        table_file f = sound.file(b);
        elfhash::cli::table_reach r =
            elfhash::cli::gnu_table_reach(f.file(), f.table(), f.dynamic());
        EXPECT_EQ(r.size, size);
        EXPECT_EQ(r.symbols, sound.names.size());
        // No run: the header, the Bloom filter and the buckets.
        layout empty = sound;
        std::fill(empty.w.buckets.begin(), empty.w.buckets.end(), 0);
        table_file g = empty.file();
        r = elfhash::cli::gnu_table_reach(g.file(), g.table(), g.dynamic());
        EXPECT_EQ(r.size, 16 + 2 * e.address_size() + 4 * nbuckets);
        EXPECT_EQ(r.symbols, symoffset);
        // The last run with no end before the segment's.
        layout unended = sound;
        unended.w.chains.back() &= ~1u;
        table_file h = unended.file();
        EXPECT_EQ(
            error_of([&] { elfhash::cli::gnu_table_reach(h.file(), h.table(), h.dynamic()); }),
            "[table in section 3, GNU]: the chain of bucket " +
                std::to_string(sound.bucket_of(sound.names.size() - 1)) +
                " runs past the end of its segment without its last-symbol mark");
    }
}

TEST(GnuTable, ARebuildGivesTheSoundTableBackOrSaysWhyItCannot)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        const std::size_t c = 8 * e.address_size();
        const layout sound(e, 8);
        const bytes right = sound.w.encode(e);
        auto rebuild = [](const layout &l) { return l.file().rebuild(); };
        table_file::rebuilt r = rebuild(sound);
        EXPECT_FALSE(r.refusal);
        EXPECT_EQ(r.table, right);

        // Each broken word is rebuilt to the sound table's.
        layout bloom(e, 8);
        bloom.w.bloom[(gnu_hash_of(bloom.names[symoffset]) / c) % 8] = 0;
        layout word(e, 8);
        word.w.chain_of(symoffset + 4) ^= 2;
        layout late(e, 8);
        ++late.w.buckets[late.bucket_of(first_of_long_run(late))];
        layout empty(e, 8);
        empty.w.buckets[empty.bucket_of(first_of_long_run(empty))] = 0;
        layout cut(e, 8);
        cut.w.chain_of(first_of_long_run(cut)) |= 1;
        for (const layout *broken : {&bloom, &word, &late, &empty, &cut}) {
            r = rebuild(*broken);
            EXPECT_FALSE(r.refusal);
            EXPECT_EQ(r.table, right);
        }

        // A symbol below symoffset cannot be reached but by a larger table.
        r = rebuild(layout(e, 8, symoffset + 1));
        ASSERT_TRUE(r.refusal);
        EXPECT_EQ(r.refusal->why, elfhash::cli::rebuild_refusal::reason::below_symoffset);
        EXPECT_EQ(r.refusal->symbol, symoffset);
        EXPECT_EQ(r.refusal->limit, symoffset + 1);

        // The first and last hashed symbols' names swapped: the runs are not
        // grouped by bucket, and only a new order of .dynsym could be.
        layout swapped(e, 8);
        std::swap(swapped.syms[symoffset - 1], swapped.syms.back());
        swapped.names = names_of(swapped.syms);
        r = rebuild(swapped);
        ASSERT_TRUE(r.refusal);
        const elfhash::cli::rebuild_refusal &why = *r.refusal;
        EXPECT_EQ(why.why, elfhash::cli::rebuild_refusal::reason::runs_not_grouped);
        EXPECT_EQ(swapped.bucket_of(why.symbol), why.bucket);
        EXPECT_EQ(swapped.bucket_of(why.run_end), why.bucket);
        EXPECT_NE(swapped.bucket_of(why.symbol - 1), why.bucket);
        EXPECT_LT(why.run_end + 1, why.symbol);
    }
}

} // namespace
