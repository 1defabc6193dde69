// SPDX-License-Identifier: MIT
// The SysV table through the hash_table interface, on tables written in
// memory: checks and walks on each class and byte order, the words of
// 8 bytes of Alpha (under both its machine numbers) and 64-bit s390, each
// way a symbol is missed, and each table no loader can use.
#include "table_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace elfhash_test;
using elfhash::cli::hash_format;
using elfhash::cli::miss_reason;
using elfhash::cli::table_oddity;
using elfhash::cli::table_report;
using elfhash::cli::unreachable_symbol;

const std::vector<std::string> names = {"printf", "a", "elf_hash", "abc", "main", "malloc",
                                        "free", "strlen", "x", "y", "zeta", "qsort"};
constexpr std::uint64_t nbucket = 5;

std::vector<symbol_def> symbols()
{
    std::vector<symbol_def> s;
    for (const std::string &n : names)
        s.push_back({n});
    return s;
}

struct abi {
    const char *name;
    encoding e;
    std::uint16_t machine;
    std::size_t word; // what the machine's loader reads
};
const abi abis[] = {
    {"x86-64", {true, false}, em_x86_64, 4},     {"i386", {false, false}, em_386, 4},
    {"powerpc", {false, true}, em_ppc, 4},       {"sparcv9", {true, true}, em_sparcv9, 4},
    {"s390 (31-bit)", {false, true}, em_s390, 4}, {"s390x", {true, true}, em_s390, 8},
    {"alpha (41)", {true, false}, em_alpha, 8},
    {"alpha (0x9026)", {true, false}, em_alpha_linux, 8},
};

table_file sysv_file(const abi &a, const sysv_words &w,
                     const std::vector<symbol_def> &syms = symbols())
{
    // sh_entsize is the other word size: loaders go by the machine.
    return table_file(a.e, a.machine, syms, hash_format::sysv, w.encode(a.e, a.word),
                      a.word == 8 ? 4 : 8);
}

TEST(SysvTable, SoundTablesOfEachAbiAreCheckedAndWalked)
{
    for (const abi &a : abis) {
        SCOPED_TRACE(a.name);
        sysv_words w(names_of(symbols()), nbucket);
        table_file f = sysv_file(a, w);
        auto t = f.open();
        EXPECT_EQ(t->format(), hash_format::sysv);
        table_report r = t->check(wanted);
        EXPECT_EQ(r.symbols_checked, names.size());
        EXPECT_EQ(r.buckets, nbucket);
        EXPECT_TRUE(r.unreachable.empty());
        // The chart: how many buckets have each length of chain.
        std::vector<std::uint64_t> lengths(nbucket, 0);
        for (const std::string &n : names)
            ++lengths[elf_hash_of(n) % nbucket];
        std::vector<std::uint64_t> chart(*std::max_element(lengths.begin(), lengths.end()) + 1, 0);
        for (std::uint64_t l : lengths)
            ++chart[l];
        EXPECT_EQ(r.chain_lengths, chart);
        EXPECT_EQ(r.longest_chain, chart.size() - 1);

        for (std::size_t i = 1; i <= names.size(); ++i) {
            const std::string &n = names[i - 1];
            met m = walk_of(*t, n);
            EXPECT_EQ(m.symbols, std::vector<std::size_t>{i}) << n;
            EXPECT_EQ(m.walk.hash, elf_hash_of(n));
            EXPECT_EQ(m.walk.bucket, elf_hash_of(n) % nbucket);
            EXPECT_FALSE(m.walk.filtered);
            // A chain runs from the highest index down: the walk compares
            // the symbols of its bucket above i, then i.
            std::size_t before = 0;
            for (std::size_t k = i + 1; k <= names.size(); ++k)
                before += elf_hash_of(names[k - 1]) % nbucket == m.walk.bucket;
            EXPECT_EQ(m.walk.compared, before + 1) << n;
        }
        // A name no symbol has: the whole chain is compared, nothing met.
        met absent = walk_of(*t, "absent");
        EXPECT_TRUE(absent.symbols.empty());
        EXPECT_EQ(absent.walk.compared, lengths[elf_hash_of("absent") % nbucket]);
    }
}

// Symbol i taken out of its bucket's chain and put at the head of the
// next bucket's, where a lookup of its name never looks.
void move(sysv_words &w, std::size_t i, const std::string &name)
{
    std::uint64_t own = elf_hash_of(name) % w.nbucket();
    std::uint64_t *link = &w.bucket(own);
    while (*link != i)
        link = &w.chain(*link);
    *link = w.chain(i);
    std::uint64_t &other = w.bucket((own + 1) % w.nbucket());
    w.chain(i) = other;
    other = i;
}

TEST(SysvTable, ASymbolOutOfItsChainIsMissed)
{
    for (const abi &a : abis) {
        SCOPED_TRACE(a.name);
        std::vector<symbol_def> syms = symbols();
        syms[6].shndx = 0;   // "free": undefined, with a value (a canonical PLT entry)
        syms[7].info = 0x02; // "strlen": local, which no lookup asks for
        syms[8].value = 0;   // "x": a value no lookup returns
        sysv_words w(names_of(syms), nbucket);
        for (std::size_t i : {1u, 7u, 8u, 9u, 12u})
            move(w, i, names[i - 1]);
        table_file f = sysv_file(a, w, syms);
        auto t = f.open();
        table_report r = t->check(wanted);
        EXPECT_EQ(r.symbols_checked, names.size() - 2);
        ASSERT_EQ(r.unreachable.size(), 3u);
        const struct {
            std::size_t index;
            const char *name;
            bool defined;
        } missed[] = {{1, "printf", true}, {7, "free", false}, {12, "qsort", true}};
        for (std::size_t k = 0; k < 3; ++k) {
            const elfhash::cli::unreachable_symbol &u = r.unreachable[k];
            EXPECT_EQ(u.index, missed[k].index);
            EXPECT_EQ(u.name, missed[k].name);
            EXPECT_EQ(u.defined, missed[k].defined);
            EXPECT_EQ(u.hash, elf_hash_of(missed[k].name));
            EXPECT_EQ(u.bucket, elf_hash_of(missed[k].name) % nbucket); // where a lookup looks
            EXPECT_EQ(u.reason, miss_reason::not_in_chain);
        }
        // The walk of its name does not meet it; the others' still do.
        EXPECT_TRUE(walk_of(*t, "printf").symbols.empty());
        EXPECT_EQ(walk_of(*t, "abc").symbols, std::vector<std::size_t>{4});
    }
}

// A table one chain word short: nchain counts one symbol less than the
// symbol table, and the last symbol, out of every chain, is past it.
TEST(SysvTable, ASymbolPastNchainIsMissed)
{
    for (const abi &a : abis) {
        SCOPED_TRACE(a.name);
        sysv_words w(names_of(symbols()), nbucket);
        const std::uint64_t last = names.size();
        std::uint64_t *link = &w.bucket(elf_hash_of(names.back()) % nbucket);
        while (*link != last)
            link = &w.chain(*link);
        *link = w.chain(last);
        w.words[1] = last;
        w.words.pop_back();
        table_file f = sysv_file(a, w);
        table_report r = f.open()->check(wanted);
        EXPECT_EQ(r.symbols_checked, names.size());
        ASSERT_EQ(r.unreachable.size(), 1u);
        EXPECT_EQ(r.unreachable[0].index, last);
        EXPECT_EQ(r.unreachable[0].reason, miss_reason::past_nchain);
    }
}

// The symbols, and two more named abc, the table over them of the first
// ABI: three symbols of one name (4, 13 and 14), in bucket 4.
table_file three_of_one_name()
{
    std::vector<symbol_def> syms = symbols();
    syms.push_back({"abc", 0x2000});
    syms.push_back({"abc", 0x3000});
    return sysv_file(abis[0], sysv_words(names_of(syms), nbucket), syms);
}

TEST(SysvTable, AWalkMeetsEachSymbolOfTheNameUntilToldToStop)
{
    table_file f = three_of_one_name();
    auto t = f.open();
    // From the highest index down, the other names of the bucket compared too.
    met one = walk_of(*t, "abc", 1), all = walk_of(*t, "abc", 10);
    EXPECT_EQ(one.symbols, (std::vector<std::size_t>{14}));
    EXPECT_EQ(one.walk.compared, 1u);
    EXPECT_EQ(all.symbols, (std::vector<std::size_t>{14, 13, 4}));
    // printf (1), abc (4), strlen (8), qsort (12) and the two new abc share bucket 4.
    EXPECT_EQ(all.walk.compared, 6u);
    // A name that holds a zero is looked up up to the zero, as loaders hash it.
    EXPECT_EQ(walk_of(*t, std::string("main\0xyz", 8)).walk.hash, elf_hash_of("main"));
}

// A SysV chain meets symbols in an order of its own: the check gives each
// symbol of a name that others have too, for the loader's rule to compare,
// wherever the symbols of other buckets lie between them.
TEST(SysvTable, TheSymbolsOfOneNameAreGivenForTheLoadersRule)
{
    table_file f = three_of_one_name();
    table_report r = f.open()->check(wanted);
    std::vector<std::size_t> met;
    for (const auto &m : r.met)
        met.push_back(m.index);
    std::sort(met.begin(), met.end());
    for (std::size_t i : {std::size_t{4}, std::size_t{13}, std::size_t{14}})
        EXPECT_TRUE(std::binary_search(met.begin(), met.end(), i)) << i;
}

// Where the walk meets the symbols of each block of the check (2048) in
// their order, but those of a later block before those of an earlier one,
// the symbols of one name are given all the same.
TEST(SysvTable, TheSymbolsOfOneNameAreGivenWhereverTheWalkMeetsTheBlocks)
{
    constexpr std::uint64_t buckets = 8191;
    // A name of a bucket with 2047 others before it and after it.
    std::string twin = "twin";
    while (elf_hash_of(twin) % buckets < 2047 || elf_hash_of(twin) % buckets + 2047 >= buckets)
        twin += "t";
    const std::uint64_t b = elf_hash_of(twin) % buckets;
    // A name of each bucket; the walk takes the buckets in turn.
    std::vector<std::string> of(buckets);
    std::size_t found = 0;
    for (std::uint64_t k = 0; found < buckets; ++k) {
        std::string n = "x";
        for (std::uint64_t v = k; v != 0; v /= 26)
            n += static_cast<char>('a' + v % 26);
        std::string &at = of[elf_hash_of(n) % buckets];
        if (at.empty()) {
            at = n;
            ++found;
        }
    }
    // Symbol 1 and 4095 are the twins: 2 to 2047 of buckets after theirs,
    // 2048 to 4094 of buckets before it.
    std::vector<symbol_def> syms{{twin}};
    for (std::uint64_t k = 1; k < 2047; ++k)
        syms.push_back({of[b + k]});
    for (std::uint64_t k = 0; k < 2047; ++k)
        syms.push_back({of[b - 2047 + k]});
    syms.push_back({twin, 0x2000});
    sysv_words w(names_of(syms), buckets);
    table_file f = sysv_file(abis[0], w, syms);
    table_report r = f.open()->check(wanted);
    std::vector<std::size_t> met;
    for (const auto &m : r.met)
        met.push_back(m.index);
    EXPECT_NE(std::find(met.begin(), met.end(), 1), met.end());
    EXPECT_NE(std::find(met.begin(), met.end(), 4095), met.end());
}

std::string refusal(sysv_words w, std::size_t drop_words = 0, const abi &a = abis[5])
{
    bytes b = w.encode(a.e, a.word);
    b.resize(b.size() - drop_words * a.word);
    return table_file(a.e, a.machine, symbols(), hash_format::sysv, b).refusal();
}

TEST(SysvTable, TablesNoLoaderCanUseAreRefused)
{
    const std::string t = "[table in section 3, SysV]: ";
    const std::uint64_t n = names.size() + 1;
    const sysv_words sound(names_of(symbols()), nbucket);
    EXPECT_EQ(refusal(sound), "no error");
    const std::size_t all = sound.words.size();
    EXPECT_EQ(refusal(sound, all - 1), t + "too small for nbucket and nchain");
    sysv_words w = sound;
    w.words[0] = 0;
    EXPECT_EQ(refusal(w), t + "nbucket is zero");
    w = sound;
    w.words[0] = nbucket + 1;
    EXPECT_EQ(refusal(w), t + "nbucket 6 and nchain 13 do not fit in its " +
                              std::to_string(all * 8) + " bytes");
    EXPECT_EQ(refusal(sound, 1), t + "nbucket 5 and nchain 13 do not fit in its " +
                                     std::to_string((all - 1) * 8) + " bytes");
    // An nchain past the symbols whose chains reach past them; one short of
    // them, whose chains reach the symbol past it.
    w = sound;
    w.words[1] = n + 1;
    w.words.push_back(0);
    w.bucket(2) = n;
    EXPECT_EQ(refusal(w),
              t + "bucket 2 holds symbol index 13, past the 13 entries of its symbol table");
    w = sound;
    w.words[1] = n - 1;
    w.words.pop_back();
    EXPECT_EQ(refusal(w), t + "bucket 4 holds symbol index 12, out of range (nchain 12)");
    w = sound;
    w.words[0] = ~std::uint64_t{0}; // so many buckets that 2 + nbucket + nchain wraps around
    EXPECT_EQ(refusal(w), t + "nbucket 18446744073709551615 and nchain 13 do not fit in its " +
                              std::to_string(all * 8) + " bytes");

    // Indexes past the symbol table, a loop, a symbol in two chains.
    w = sound;
    w.bucket(0) = n;
    EXPECT_EQ(refusal(w), t + "bucket 0 holds symbol index 13, out of range (nchain 13)");
    w = sound;
    std::uint64_t head = w.bucket(4);
    w.chain(head) = n + 7;
    EXPECT_EQ(refusal(w), t + "chain entry " + std::to_string(head) +
                              " holds symbol index 20, out of range (nchain 13)");
    w = sound;
    w.chain(w.chain(head)) = head;
    EXPECT_EQ(refusal(w), t + "the chain of bucket 4 loops back to symbol " + std::to_string(head));
}

// What no linker writes, but every walk survives: the check walks it as the
// loader does, and says so beside its verdict.
TEST(SysvTable, TablesAsNoLinkerWritesThemAreWalked)
{
    const abi &a = abis[5];
    const sysv_words sound(names_of(symbols()), nbucket);
    auto check = [&](const sysv_words &w) {
        bytes b = w.encode(a.e, a.word);
        return table_file(a.e, a.machine, symbols(), hash_format::sysv, b).open()->check(wanted);
    };
    // An nchain past the symbols, whose chains stay in them.
    sysv_words w = sound;
    const std::uint64_t n = names.size() + 1;
    w.words[1] = n + 1;
    w.words.push_back(0);
    table_report r = check(w);
    EXPECT_TRUE(r.unreachable.empty());
    ASSERT_EQ(r.oddities.size(), 1u);
    EXPECT_EQ(r.oddities[0].what, table_oddity::kind::nchain_past_symbols);
    EXPECT_EQ(r.oddities[0].count, n + 1);
    EXPECT_EQ(r.oddities[0].symbols, n);

    // Bucket 3 starts the chain of bucket 1: its walk meets that chain's
    // symbols, in their order, and misses its own, as the loader's does.
    w = sound;
    std::vector<std::size_t> own;
    for (std::uint64_t i = w.bucket(3); i != 0; i = w.chain(i))
        own.push_back(static_cast<std::size_t>(i));
    ASSERT_FALSE(own.empty());
    w.bucket(3) = w.bucket(1);
    r = check(w);
    ASSERT_EQ(r.oddities.size(), 1u);
    const table_oddity &j = r.oddities[0];
    EXPECT_EQ(j.what, table_oddity::kind::chains_join);
    EXPECT_EQ(j.count, 1u);
    EXPECT_EQ(j.bucket, 3u);
    EXPECT_EQ(j.other, 1u);
    EXPECT_EQ(j.symbol, w.bucket(1));
    std::vector<std::size_t> missed;
    for (const unreachable_symbol &u : r.unreachable)
        missed.push_back(u.index);
    std::sort(own.begin(), own.end());
    EXPECT_EQ(missed, own);
    // A chain that joins another's after a symbol of its own: the walk of
    // bucket q meets its own a, then p's chain from d on, where b, of
    // bucket q, is, as the loader's walk does.
    w = sound;
    std::vector<std::uint64_t> two; // the buckets of two symbols or more
    for (std::uint64_t k = 0; k < nbucket; ++k)
        if (w.bucket(k) != 0 && w.chain(w.bucket(k)) != 0)
            two.push_back(k);
    ASSERT_GE(two.size(), 2u);
    const std::uint64_t p = two[0], q = two[1];
    const std::uint64_t c = w.bucket(p), d = w.chain(c), a_ = w.bucket(q), b_ = w.chain(a_);
    w.chain(d) = b_;
    w.chain(b_) = 0;
    w.chain(a_) = d;
    r = check(w);
    ASSERT_EQ(r.oddities.size(), 1u);
    EXPECT_EQ(r.oddities[0].bucket, q);
    EXPECT_EQ(r.oddities[0].other, p);
    EXPECT_EQ(r.oddities[0].symbol, d);
    for (const unreachable_symbol &u : r.unreachable)
        EXPECT_TRUE(u.index != a_ && u.index != b_ && u.index != c && u.index != d) << u.index;
    // A chain that joins another's and then loops is refused still.
    w = sound;
    w.bucket(3) = w.bucket(1);
    std::uint64_t last = w.bucket(1);
    while (w.chain(last) != 0)
        last = w.chain(last);
    w.chain(last) = w.bucket(1);
    EXPECT_EQ(
        table_file(a.e, a.machine, symbols(), hash_format::sysv, w.encode(a.e, a.word)).refusal(),
        "[table in section 3, SysV]: the chain of bucket 1 loops back to symbol " +
            std::to_string(w.bucket(1)));
}

TEST(SysvTable, AWalkRefusesWhatItMeets)
{
    const sysv_words sound(names_of(symbols()), nbucket);
    const abi &a = abis[0];
    const std::string t = "[table in section 3, SysV]: ";
    sysv_words w = sound;
    const std::uint64_t head = w.bucket(4);
    w.chain(head) = head; // a loop only this bucket's walk meets
    table_file f = sysv_file(a, w);
    auto table = f.open();
    EXPECT_EQ(walk_of(*table, "main").symbols, std::vector<std::size_t>{5});
    // A walk that stops at the symbol before the loop never meets it.
    EXPECT_EQ(walk_of(*table, "qsort").symbols, std::vector<std::size_t>{head});
    EXPECT_EQ(error_of([&] { walk_of(*table, "abc", 100); }), t + "the chain of bucket 4 loops");
    w = sound;
    w.chain(head) = names.size() + 1;
    table_file g = sysv_file(a, w);
    auto broken = g.open();
    EXPECT_EQ(error_of([&] { walk_of(*broken, "qsort", 100); }),
              t + "chain entry " + std::to_string(head) +
                  " holds symbol index 13, out of range (nchain 13)");
}

TEST(SysvTable, ReachOfATableTheDynamicSegmentGivesWithoutASize)
{
    for (const abi &a : {abis[0], abis[5]}) {
        SCOPED_TRACE(a.name);
        sysv_words w(names_of(symbols()), nbucket);
        bytes b = w.encode(a.e, a.word);
        const std::size_t words = b.size() / a.word;
        b.resize(b.size() + 100, 0xee); // the rest of the segment
        table_file f(a.e, a.machine, symbols(), hash_format::sysv, b);
        elfhash::cli::table_reach r =
            elfhash::cli::sysv_table_reach(f.file(), f.table(), f.dynamic());
        EXPECT_EQ(r.size, words * a.word);
        EXPECT_EQ(r.symbols, names.size() + 1);
        // Counts that cannot fit, and no buckets, are the table's fault,
        // said before its size is held against its section's.
        w.words[0] = 1000;
        table_file g(a.e, a.machine, symbols(), hash_format::sysv, w.encode(a.e, a.word));
        EXPECT_EQ(
            error_of([&] { elfhash::cli::sysv_table_reach(g.file(), g.table(), g.dynamic()); }),
            "[table in section 3, SysV]: nbucket 1000 and nchain " +
                std::to_string(names.size() + 1) + " do not fit in its " +
                std::to_string(g.table().size) + " bytes");
        w.words[0] = 0;
        table_file z(a.e, a.machine, symbols(), hash_format::sysv, w.encode(a.e, a.word));
        EXPECT_EQ(
            error_of([&] { elfhash::cli::sysv_table_reach(z.file(), z.table(), z.dynamic()); }),
            "[table in section 3, SysV]: nbucket is zero");
        table_file h(a.e, a.machine, symbols(), hash_format::sysv, bytes(a.word, 0));
        EXPECT_EQ(
            error_of([&] { elfhash::cli::sysv_table_reach(h.file(), h.table(), h.dynamic()); }),
            "[table in section 3, SysV]: too small for nbucket and nchain");
    }
}

TEST(SysvTable, ARebuildKeepsASoundTableAndFindsWhatItsChainsLost)
{
    for (const abi &a : abis) {
        SCOPED_TRACE(a.name);
        const std::uint64_t entsize = a.word == 8 ? 4 : 8;
        const sysv_words sound(names_of(symbols()), nbucket);
        table_file f = sysv_file(a, sound);
        table_file::rebuilt r = f.rebuild();
        EXPECT_FALSE(r.refusal);
        EXPECT_EQ(r.table, sound.encode(a.e, a.word));

        // Symbols moved to other chains: each in its own again.
        sysv_words moved = sound;
        for (std::size_t i : {1u, 8u, 12u})
            move(moved, i, names[i - 1]);
        table_file mf = sysv_file(a, moved);
        table_file::rebuilt m = mf.rebuild();
        ASSERT_FALSE(m.refusal);
        table_file fixed(a.e, a.machine, symbols(), hash_format::sysv, m.table, entsize);
        auto t = fixed.open();
        EXPECT_TRUE(t->check(wanted).unreachable.empty());
        for (std::size_t i : {1u, 8u, 12u})
            EXPECT_EQ(walk_of(*t, names[i - 1]).symbols, std::vector<std::size_t>{i});

        // A local symbol is in no chain of the rebuild: a lookup that met it
        // would end there.
        std::vector<symbol_def> syms = symbols();
        syms[7].info = 0x02; // "strlen"
        table_file lf(a.e, a.machine, syms, hash_format::sysv, sound.encode(a.e, a.word), entsize);
        EXPECT_EQ(walk_of(*lf.open(), "strlen").symbols, std::vector<std::size_t>{8});
        table_file::rebuilt l = lf.rebuild();
        ASSERT_FALSE(l.refusal);
        table_file local(a.e, a.machine, syms, hash_format::sysv, l.table, entsize);
        auto lt = local.open();
        EXPECT_TRUE(walk_of(*lt, "strlen").symbols.empty());
        EXPECT_EQ(walk_of(*lt, "abc").symbols, std::vector<std::size_t>{4});
    }
}

// The order of each chain is the linker's, in which a lookup meets the
// symbols of one name: a rebuild keeps it, and puts what a chain lacks at
// its head.  The chains here run up from their lowest index, as no
// builder in index order writes them.
TEST(SysvTable, ARebuildKeepsEachChainsOrder)
{
    const std::vector<std::string> all = names_of(symbols());
    std::vector<std::size_t> down = sysv_words::every_symbol(all.size());
    std::reverse(down.begin(), down.end());
    const sysv_words up(all, nbucket, down);
    // The second symbol of the longest chain, moved to the next bucket's:
    // the rebuild puts it back at the head of its own, the others kept.
    std::vector<std::size_t> length(nbucket, 0);
    for (std::size_t i = 1; i < all.size(); ++i)
        ++length[elf_hash_of(all[i]) % nbucket];
    const std::uint64_t longest =
        static_cast<std::uint64_t>(std::max_element(length.begin(), length.end()) - length.begin());
    ASSERT_GE(length[longest], 3u);
    sysv_words last_moved = up;
    std::size_t middle = static_cast<std::size_t>(last_moved.bucket(longest));
    middle = static_cast<std::size_t>(last_moved.chain(middle));
    move(last_moved, middle, all[middle]);
    std::vector<std::size_t> entered;
    for (std::size_t i : down)
        if (i != middle)
            entered.push_back(i);
    entered.push_back(middle);
    const sysv_words expected(all, nbucket, entered);
    for (const abi &a : abis) {
        SCOPED_TRACE(a.name);
        table_file::rebuilt kept = sysv_file(a, up).rebuild();
        EXPECT_FALSE(kept.refusal);
        EXPECT_EQ(kept.table, up.encode(a.e, a.word));
        table_file::rebuilt fixed = sysv_file(a, last_moved).rebuild();
        EXPECT_FALSE(fixed.refusal);
        EXPECT_EQ(fixed.table, expected.encode(a.e, a.word));
    }
}

} // namespace
