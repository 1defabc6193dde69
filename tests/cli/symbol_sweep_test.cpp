// SPDX-License-Identifier: MIT
// The sweep of a table big enough for threads of its own: its names hashed
// and its rule applied in blocks by several threads, whichever thread takes
// each, give the findings of the sweep on one thread, field by field, in
// each class and byte order.  The tables are broken across many blocks, and
// hold names given twice, so that each kind of finding is merged from
// several blocks; a walk that fails meanwhile fails as on one thread.
#include "table_file.hpp"

#include "processors.hpp"
#include "symbol_sweep.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace elfhash_test;
using elfhash::cli::hash_format;
using elfhash::cli::table_report;
using elfhash::cli::thread_share;

constexpr std::size_t symbol_count = 30000;

const encoding encodings[] = {{false, false}, {false, true}, {true, false}, {true, true}};

std::string name(const encoding &e)
{
    return std::string(e.is64 ? "ELF64" : "ELF32") + (e.big ? " big-endian" : " little-endian");
}

// Names of their own, but every 1000th, which is that of a symbol three
// blocks before it; every 13th name long, more of them than a thread's
// room for their records holds; every 7th symbol local and every 11th
// undefined, which no lookup asks for.
std::vector<symbol_def> many_symbols()
{
    std::vector<symbol_def> s;
    for (std::size_t i = 0; i < symbol_count; ++i) {
        symbol_def d{"symbol_" + std::to_string(i), 0x1000 + 16 * i};
        if (i % 13 == 1)
            d.name += std::string(300, 'x');
        if (i % 1000 == 999 && i > 6144)
            d.name = s[i - 6144].name;
        if (i % 7 == 3)
            d.info = 0x02;
        if (i % 11 == 5) {
            d.shndx = 0;
            d.value = 0;
        }
        s.push_back(d);
    }
    return s;
}

// The shares a run may give: one file at a time on all the processors, or
// several files, each with a few.
const thread_share shares[] = {{1, 6}, {2, 3}, {4, 2}};

table_report check(table_file &f, const thread_share &share)
{
    std::unique_ptr<elfhash::cli::hash_table> t = f.open();
    t->share_threads(share);
    return t->check(wanted);
}

void expect_same(const table_report &one, const table_report &several)
{
    EXPECT_EQ(several.symbols_checked, one.symbols_checked);
    EXPECT_EQ(several.buckets, one.buckets);
    EXPECT_EQ(several.longest_chain, one.longest_chain);
    EXPECT_EQ(several.chain_lengths, one.chain_lengths);
    ASSERT_EQ(several.unreachable.size(), one.unreachable.size());
    for (std::size_t k = 0; k < one.unreachable.size(); ++k) {
        const elfhash::cli::unreachable_symbol &a = one.unreachable[k], &b = several.unreachable[k];
        EXPECT_EQ(b.index, a.index);
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.defined, a.defined);
        EXPECT_EQ(b.hash, a.hash);
        EXPECT_EQ(b.bucket, a.bucket);
        EXPECT_EQ(b.reason, a.reason);
    }
    ASSERT_EQ(several.met.size(), one.met.size());
    for (std::size_t k = 0; k < one.met.size(); ++k) {
        EXPECT_EQ(several.met[k].index, one.met[k].index);
        EXPECT_EQ(several.met[k].hash, one.met[k].hash);
        EXPECT_EQ(several.met[k].order, one.met[k].order);
    }
}

// The symbols met that a lookup of their name may meet another of it at:
// every symbol asked for and not missed whose name another such symbol
// has is one of r.met, whichever way the sweep found them (the marks of
// its blocks, joined, or the hashes' bitmap).
void expect_names_given_twice_met(table_file &f, const table_report &r)
{
    const elfhash::cli::symbol_table &s = f.symbols();
    std::set<std::size_t> missed, met;
    for (const elfhash::cli::unreachable_symbol &u : r.unreachable)
        missed.insert(u.index);
    for (const elfhash::cli::met_symbol &m : r.met)
        met.insert(m.index);
    std::map<std::string, std::vector<std::size_t>> by_name;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (looked_for(s, i) && missed.count(i) == 0)
            by_name[s.name(i)].push_back(i);
    std::size_t twice = 0;
    for (const auto &[n, of] : by_name)
        for (std::size_t i : of)
            if (of.size() > 1) {
                EXPECT_EQ(met.count(i), 1u) << "symbol " << i << " " << n;
                ++twice;
            }
    EXPECT_GE(twice, 10u);
}

// Checked on one thread, then on several; the one-thread findings are
// those the tables' own tests hold to the table.
void expect_same_on_threads(table_file &f)
{
    const table_report one = check(f, thread_share{});
    expect_names_given_twice_met(f, one);
    // What there is to merge: symbols missed and symbols of one name met,
    // in many blocks.
    ASSERT_GT(one.unreachable.size(), 20u);
    ASSERT_GE(one.met.size(), 10u);
    for (const thread_share &share : shares) {
        SCOPED_TRACE(std::to_string(share.files_at_once) + " files at once, " +
                     std::to_string(share.per_table) + " threads each");
        ASSERT_GT(elfhash::cli::sweep_threads(one.symbols_checked, share), 1u);
        expect_same(one, check(f, share));
    }
}

TEST(SymbolSweep, ASysvTableGivesTheSameFindingsOnSeveralThreads)
{
    const std::vector<symbol_def> syms = many_symbols();
    constexpr std::uint64_t nbucket = 4099;
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        sysv_words w(names_of(syms), nbucket);
        // The chains of every 97th bucket end at their head: the symbols
        // after it, all over the symbol table, are missed.
        for (std::uint64_t b = 0; b < nbucket; b += 97)
            if (w.bucket(b) != 0)
                w.chain(w.bucket(b)) = 0;
        table_file f(e, em_x86_64, syms, hash_format::sysv, w.encode(e, 4));
        expect_same_on_threads(f);
    }
}

TEST(SymbolSweep, AGnuTableGivesTheSameFindingsOnSeveralThreads)
{
    constexpr std::uint32_t nbuckets = 2053;
    // In the order of their buckets, as linkers sort them.
    std::vector<symbol_def> syms = many_symbols();
    std::stable_sort(syms.begin(), syms.end(), [](const symbol_def &a, const symbol_def &b) {
        return gnu_hash_of(a.name) % nbuckets < gnu_hash_of(b.name) % nbuckets;
    });
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        gnu_words w(names_of(syms), 1, nbuckets, 1024, 6, 8 * e.address_size());
        // Every 101st chain word names another hash: its symbol is missed.
        for (std::size_t k = 0; k < w.chains.size(); k += 101)
            w.chains[k] ^= 2;
        table_file f(e, em_x86_64, syms, hash_format::gnu, w.encode(e));
        expect_same_on_threads(f);
    }
}

// A walk that fails while the helpers hash the names: they end without
// applying the rule, and the walk's error is the one thrown, as on one
// thread.
TEST(SymbolSweep, AWalkThatFailsWhileHelpersHashIsReportedAsOnOneThread)
{
    const std::vector<symbol_def> syms = many_symbols();
    constexpr std::uint64_t nbucket = 4099;
    sysv_words w(names_of(syms), nbucket);
    // The chain of the last bucket the walk takes past its head leaves the table.
    std::uint64_t last = nbucket - 1;
    while (w.bucket(last) == 0)
        --last;
    w.chain(w.bucket(last)) = symbol_count + 5;
    table_file f(encodings[0], em_x86_64, syms, hash_format::sysv, w.encode(encodings[0], 4));
    const std::string one = error_of([&] { check(f, thread_share{}); });
    EXPECT_NE(one.find("out of range"), std::string::npos) << one;
    for (const thread_share &share : shares)
        EXPECT_EQ(error_of([&] { check(f, share); }), one);
}

} // namespace
