// SPDX-License-Identifier: MIT
// The engine's views, lookups, counts and builders on tables the tests'
// ELF writer makes, written field by field from the format and not from the
// headers, in both classes and byte orders.
#include "cli/elf_writer.hpp"

#include <elfhash/gnu_builder.hpp>
#include <elfhash/loaded_object.hpp>
#include <elfhash/lookup.hpp>
#include <elfhash/symbol_count.hpp>
#include <elfhash/sysv_builder.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using elfhash_test::bytes;
using elfhash_test::encoding;
using elfhash_test::symbol_def;

// Each entry is {is64, big}, so the four run 64-bit little, 64-bit big, 32-bit little and 32-bit
// big. Tests that need one fixed encoding take encodings[0] or write {true, false}, both 64-bit
// little-endian.
const encoding encodings[] = {{true, false}, {true, true}, {false, false}, {false, true}};

// Hands over the pointer and length of b. The bytes therefore stay in a named variable or a member
// for as long as a view opened on them is used; a resize of the vector after this call would leave
// the pointer behind.
elfhash::byte_span span(const bytes &b)
{
    return {b.data(), b.size()};
}

elfhash::byte_order order_of(const encoding &e)
{
    return e.big ? elfhash::byte_order::big : elfhash::byte_order::little;
}

// Gives n names with the empty one of symbol 0 counted in: names_of(4) is "", "name_7919",
// "name_15838" and "name_23757". As each number is a multiple of 7919, "name_1" is never among
// them, and the tests ask for it as the absent name.
std::vector<std::string> names_of(std::size_t n)
{
    std::vector<std::string> names{""};
    for (std::size_t i = 1; i < n; ++i)
        names.push_back("name_" + std::to_string(i * 7919));
    return names;
}

// The names but the first (symbol 0's) stably sorted by GNU bucket.
std::vector<std::string> by_bucket(std::vector<std::string> names, std::uint32_t nbuckets)
{
    // Sorting starts after symbol 0, which has to keep index 0, so names must not be empty.
    // Stability matters too: the test of gnu_order compares against this order, including the
    // order inside a bucket.
    std::stable_sort(names.begin() + 1, names.end(),
                     [&](const std::string &a, const std::string &b) {
                         return elfhash_test::gnu_hash_of(a) % nbuckets <
                                elfhash_test::gnu_hash_of(b) % nbuckets;
                     });
    return names;
}

// An object's tables: its symbols and one table of each kind over them.
struct object {
    encoding e;
    std::vector<std::string> names;
    elfhash_test::symbol_contents contents;
    bytes sysv, gnu, xhash;

    // word is the width of the SysV table's entries, 4 unless a test asks for 8; the other two
    // tables do not depend on it. The symbols may come out in another order than defs, so a test
    // finds an index through names or index_of and not from the order it wrote.
    object(encoding e_, std::vector<symbol_def> defs, std::size_t word = 4) : e(e_)
    {
        // The GNU table orders the symbols by bucket: so do they.
        std::vector<symbol_def> ordered = defs;
        // The 3 has to stay the bucket count given to gnu_words and xhash_words below. With
        // another number the symbols of one bucket would no longer lie side by side, and a GNU run
        // can only cover neighbours.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const symbol_def &a, const symbol_def &b) {
                             return elfhash_test::gnu_hash_of(a.name) % 3 <
                                    elfhash_test::gnu_hash_of(b.name) % 3;
                         });
        // Symbol 0 has no entry in defs, so its empty name is put in first. From here on names[i]
        // is the name of symbol i in all three tables.
        names.push_back("");
        for (const symbol_def &d : ordered)
            names.push_back(d.name);
        contents = elfhash_test::symbols_of(e, ordered);
        sysv = elfhash_test::sysv_words(names, 5).encode(e, word);
        // The arguments are the first hashed symbol (1), 3 buckets, 2 bloom words, a bloom shift
        // of 7 and the bits of one bloom word, which are 64 or 32 after the class.
        // RunStepsMeetEveryPositionOnce repeats these numbers to get the same words, so the two
        // change together.
        gnu = elfhash_test::gnu_words(names, 1, 3, 2, 7, 8 * e.address_size()).encode(e);
        std::vector<std::uint32_t> hashed;
        for (std::uint32_t i = 1; i < names.size(); ++i)
            hashed.push_back(i);
        // hashed lists the symbols the table covers, here 1 to the last. The xhash table carries a
        // translation from its own positions to symbol indices, so it is given this list besides
        // the names.
        xhash = elfhash_test::xhash_words(names, hashed, 3, 2, 7, 8 * e.address_size()).encode(e);
    }

    // Sets the symbols alone and leaves the hash tables and versions empty. A test then adds the
    // one table it is about, so a lookup cannot be answered by another. The spans are of this
    // object's own vectors, which must outlive the result.
    elfhash::dynamic_tables tables() const
    {
        elfhash::dynamic_tables t;
        t.symbols = elfhash::symbol_view(span(contents.symbols), names.size(),
                                         span(contents.strings), e.is64, order_of(e));
        return t;
    }
};

// Leaves out the empty name, as the object constructor adds symbol 0 itself: plain_symbols(40)
// gives 39 definitions and an object of 40 names. The fields not written here take the defaults of
// symbol_def.
std::vector<symbol_def> plain_symbols(std::size_t n)
{
    std::vector<symbol_def> defs;
    for (const std::string &name : names_of(n))
        if (!name.empty())
            defs.push_back({name});
    return defs;
}

// Gives the first index when a name occurs twice, and 0 when it is absent. 0 is also symbol 0's
// own index, so callers ask for names they know to be there.
std::size_t index_of(const object &o, const std::string &name)
{
    for (std::size_t i = 0; i < o.names.size(); ++i)
        if (o.names[i] == name)
            return i;
    return 0;
}

TEST(EngineViews, EveryTableFindsEverySymbolInEveryEncoding)
{
    for (const encoding &e : encodings) {
        const object o(e, plain_symbols(40));
        // Three separate copies, each of which gets one hash table below. A fault in one format
        // then shows, where a single set holding all three could hide it behind another table's
        // answer.
        elfhash::dynamic_tables sysv = o.tables(), gnu = o.tables(), xhash = o.tables();
        const auto s = elfhash::sysv_view::open(span(o.sysv), 4, order_of(e));
        const auto g = elfhash::gnu_view::open_gnu(span(o.gnu), e.is64, order_of(e));
        // Unlike open_gnu, this takes the number of symbols as well. The count settles where the
        // table ends, which is why the padded copy further down still reports its true size.
        const auto x = elfhash::gnu_view::open_mips_xhash(span(o.xhash), e.is64, order_of(e),
                                                         o.names.size());
        ASSERT_EQ(s.error, elfhash::table_error::none);
        ASSERT_EQ(g.error, elfhash::table_error::none);
        ASSERT_EQ(x.error, elfhash::table_error::none);
        sysv.sysv = s.view;
        gnu.gnu = g.view;
        // The xhash view has the same type as the GNU one and goes in the same member, so the
        // lookup below runs through the same interface for both.
        xhash.gnu = x.view;
        for (const elfhash::dynamic_tables *t : {&sysv, &gnu, &xhash}) {
            for (std::size_t i = 1; i < o.names.size(); ++i) {
                const elfhash::lookup_result r = elfhash::lookup(*t, o.names[i]);
                EXPECT_TRUE(r.found) << o.names[i];
                EXPECT_EQ(r.index, i);
            }
            // Two misses of different kinds: "name_1" is in no table, and "" is the name of symbol
            // 0, which is in the symbol table but must not be returned.
            EXPECT_FALSE(elfhash::lookup(*t, "name_1").found);
            EXPECT_FALSE(elfhash::lookup(*t, "").found);
        }
        // The count includes symbol 0: 40 here, not the 39 that are hashed.
        EXPECT_EQ(elfhash::symbol_count(s.view).count, o.names.size());
        EXPECT_EQ(elfhash::symbol_count(g.view).count, o.names.size());
        EXPECT_EQ(elfhash::symbol_count(x.view).count, o.names.size());

        // Each view's size is its table's, over bytes that run on past it
        // (a GNU table's chain words run to the end of the bytes).
        EXPECT_EQ(g.view.size(), o.gnu.size());
        // The copies get 12 more bytes, three 4-byte words of a value that is not zero. A size
        // taken from the length of the bytes, and not from the counts, would come out 12 too
        // large.
        bytes sysv_on = o.sysv, xhash_on = o.xhash;
        sysv_on.resize(sysv_on.size() + 12, 0xee);
        xhash_on.resize(xhash_on.size() + 12, 0xee);
        EXPECT_EQ(elfhash::sysv_view::open(span(sysv_on), 4, order_of(e)).view.size(),
                  o.sysv.size());
        EXPECT_EQ(
            elfhash::gnu_view::open_mips_xhash(span(xhash_on), e.is64, order_of(e), o.names.size())
                .view.size(),
            o.xhash.size());
    }
}

TEST(EngineViews, EightByteSysvWords)
{
    for (const encoding &e : encodings) {
        const object o(e, plain_symbols(20), 8);
        elfhash::dynamic_tables t = o.tables();
        // The arguments are constants and do not follow e, so the word size is the same in all
        // four encodings. It has to be 8, the width the object above was encoded with; read as
        // 4-byte words, the same bytes would give other counts.
        const auto s = elfhash::sysv_view::open(span(o.sysv), elfhash::sysv_word_size(22, true),
                                                order_of(e));
        ASSERT_EQ(s.error, elfhash::table_error::none);
        t.sysv = s.view;
        for (std::size_t i = 1; i < o.names.size(); ++i)
            EXPECT_EQ(elfhash::lookup(t, o.names[i]).index, i);
    }
}

// The loader's rule, one symbol of the name at a time, and two of a name:
// the search ends at the first that is not passed over.
TEST(EngineLookup, TheLoadersRule)
{
    // An st_info byte holds the binding in its high four bits and the type in its low four. 0x12
    // is binding 1 (global) with type 2 (function), 0xa1 is binding 10 (unique) with type 1
    // (object), and 0x16 is global with type 6 (TLS).
    constexpr unsigned char global_func = 0x12, local_func = 0x02, weak_object = 0x21,
                            unique_object = 0xa1, global_tls = 0x16, global_section = 0x13;
    // Each row is one symbol f and whether a lookup takes it. In def the second field is the
    // value, the fourth st_info and the last the section index, where 0 means undefined and 0xfff1
    // absolute.
    struct row {
        symbol_def def;
        bool found;
    } rows[] = {
        {{"f", 0x1000, 0, global_func, 1}, true},
        {{"f", 0, 0, global_func, 1}, false},            // value 0
        {{"f", 0, 0, global_func, 0xfff1}, true},        // absolute
        {{"f", 0, 0, global_tls, 1}, true},              // TLS at 0
        {{"f", 0x1000, 0, global_section, 1}, false},    // a section's type
        {{"f", 0x1000, 0, local_func, 1}, false},        // local
        {{"f", 0x1000, 0, weak_object, 1}, true},
        {{"f", 0x1000, 0, unique_object, 1}, true},
        {{"f", 0x1000, 0, global_func, 0}, true},        // undefined with a value
        {{"f", 0x1000, 0, 0x72, 1}, false},              // a binding no ABI gives
    };
    for (const encoding &e : encodings)
        for (const row &r : rows) {
            // A new object for each row and encoding, so no symbol f of an earlier row can be met.
            // Only g stands beside f, with the default fields.
            const object o(e, {r.def, {"g"}});
            elfhash::dynamic_tables t = o.tables();
            t.gnu = elfhash::gnu_view::open_gnu(span(o.gnu), e.is64, order_of(e)).view;
            const elfhash::lookup_result l = elfhash::lookup(t, "f");
            EXPECT_EQ(l.found, r.found) << int(r.def.info) << " " << r.def.value;
            // A symbol that is passed over is an ordinary miss and not a broken table: found is
            // false while the error stays none, in the rows that fail as in those that succeed.
            EXPECT_EQ(l.error, elfhash::table_error::none);
        }
}

TEST(EngineLookup, HiddenVisibilityEndsTheSearch)
{
    const encoding e{true, false};
    object o(e, {{"f"}, {"g"}});
    // st_other of symbol f: STV_HIDDEN.
    o.contents.symbols[24 * index_of(o, "f") + 5] = 2;
    elfhash::dynamic_tables t = o.tables();
    t.sysv = elfhash::sysv_view::open(span(o.sysv), 4, order_of(e)).view;
    EXPECT_FALSE(elfhash::lookup(t, "f").found);
    // g shares the tables with f and keeps its visibility, so this shows that the miss above comes
    // from the changed byte and not from the table.
    EXPECT_TRUE(elfhash::lookup(t, "g").found);
}

// versym and verdef written by hand: f at version V1 (hidden) and V2, g at
// V2 alone, h unversioned; V3's record carries a wrong hash.
struct versioned {
    // Members are initialised in the order they are declared, and o is built from e, so e has to
    // stay in front of it.
    encoding e{true, false};
    object o{e, {{"f"}, {"f"}, {"g"}, {"h"}, {"k"}}};
    bytes versym, verdef, strings;
    // Its views are given spans of the vectors above and of o. Those must not grow once the
    // constructor has set t, and a copy of this struct would hold views of the first one's bytes.
    elfhash::dynamic_tables t;

    versioned()
    {
        // Starts from the symbols' own strings and appends to them. The name offsets already
        // written in the symbols stay right, and one string table serves both symbols and
        // versions.
        strings = o.contents.strings;
        // Returns the offset at which s begins, taken before the append, and ends the string with
        // the zero a string table needs.
        auto add = [&](const std::string &s) {
            std::uint32_t at = static_cast<std::uint32_t>(strings.size());
            strings.insert(strings.end(), s.begin(), s.end());
            strings.push_back(0);
            return at;
        };
        const std::uint32_t lib = add("lib.so"), v1 = add("V1"), v2 = add("V2"), v3 = add("V3");
        // Flag 1 marks the base definition, which names the library itself and is not a version to
        // look up. The hash of V3 has one bit flipped, so its name matches while its hash does
        // not.
        struct def {
            std::uint16_t flags, index;
            std::uint32_t hash, name;
        } defs[] = {{1, 1, elfhash_test::elf_hash_of("lib.so"), lib},
                    {0, 2, elfhash_test::elf_hash_of("V1"), v1},
                    {0, 3, elfhash_test::elf_hash_of("V2"), v2},
                    {0, 4, elfhash_test::elf_hash_of("V3") ^ 1, v3}};
        // Each turn writes a Verdef of 20 bytes and its single Verdaux of 8, so a record takes 28
        // bytes and the four start at 0, 28, 56 and 84. vd_aux and vd_next count from the start of
        // their own Verdef, and the last vd_next is 0 to end the chain.
        for (std::size_t k = 0; k < 4; ++k) {
            e.append(verdef, 1, 2);
            e.append(verdef, defs[k].flags, 2);
            e.append(verdef, defs[k].index, 2);
            e.append(verdef, 1, 2);
            e.append(verdef, defs[k].hash, 4);
            e.append(verdef, 20, 4);                 // vd_aux
            e.append(verdef, k == 3 ? 0 : 28, 4);    // vd_next
            e.append(verdef, defs[k].name, 4);
            e.append(verdef, 0, 4);
        }
        std::vector<std::uint16_t> by_symbol(o.names.size(), 0);
        bool first_f = true;
        for (std::size_t i = 1; i < o.names.size(); ++i) {
            const std::string &n = o.names[i];
            // The top bit, 0x8000, marks a version as hidden and the other bits are the index. The
            // f met first in table order gets 0x8002, index 2 (V1) and hidden, and the second gets
            // 3 (V2). g also gets 3, k gets 4 (V3) and h gets 1, the index of no version.
            by_symbol[i] = n == "f" ? (first_f ? 0x8002 : 3) : n == "g" ? 3 : n == "k" ? 4 : 1;
            if (n == "f")
                first_f = false;
        }
        for (std::uint16_t v : by_symbol)
            e.append(versym, v, 2);
        t = o.tables();
        // Replaces the symbol view that tables() made, since that one reads the strings without
        // the version names appended above.
        t.symbols = elfhash::symbol_view(span(o.contents.symbols), o.names.size(), span(strings),
                                         e.is64, order_of(e));
        t.versions =
            elfhash::version_view(span(versym), span(verdef), {}, span(strings), order_of(e));
        t.gnu = elfhash::gnu_view::open_gnu(span(o.gnu), e.is64, order_of(e)).view;
    }
    // Writes a result as the name and its versym word, which tells the two symbols f apart. The
    // word is put together low byte first, which holds because e is little-endian here: bytes 02
    // 80 give 0x8002, printed as 32770.
    std::string name_at(const elfhash::lookup_result &r) const
    {
        return r.found ? o.names[r.index] + "@" +
                             std::to_string(versym[2 * r.index] | versym[2 * r.index + 1] << 8)
                       : "-";
    }
};

TEST(EngineLookup, Versions)
{
    const versioned v;
    struct row {
        const char *name, *version, *found; // found: NAME@VERSYM, or "-"
    } rows[] = {
        {"f", nullptr, "f@3"},       // the one default version; V1 is hidden
        {"f", "V1", "f@32770"},      // a hidden one by its version
        {"f", "V2", "f@3"},
        {"f", "V3", "-"},
        {"g", "V1", "-"},
        {"h", nullptr, "h@1"},
        {"h", "V2", "-"},            // unversioned: not at a version
        {"h", "lib.so", "-"},        // the base version is none
        {"k", "V3", "-"},            // the record's hash is not V3's
        {"k", nullptr, "k@4"},
    };
    for (const row &r : rows) {
        // A null version in the row picks the lookup by name alone. That is another overload with
        // its own rule for hidden and default versions, not a lookup at an empty version.
        const elfhash::lookup_result l = r.version ? elfhash::lookup(v.t, r.name, r.version)
                                                   : elfhash::lookup(v.t, r.name);
        EXPECT_EQ(l.error, elfhash::table_error::none);
        EXPECT_EQ(v.name_at(l), r.found) << r.name << "@" << (r.version ? r.version : "");
    }
}

// A version the object needs (verneed), of an undefined symbol with a
// value (an executable's canonical PLT entry), which dlvsym takes at it.
TEST(EngineLookup, AVersionOfVerneed)
{
    const encoding e{true, false};
    // Section index 0 makes p undefined, and its value 0x2000 is what still lets a lookup take it.
    // q keeps the default fields and gets no version below.
    object o(e, {{"p", 0x2000, 0, 0x12, 0}, {"q"}});
    bytes strings = o.contents.strings, verneed, versym;
    const auto add = [&](const std::string &s) {
        const std::uint32_t at = static_cast<std::uint32_t>(strings.size());
        strings.insert(strings.end(), s.begin(), s.end());
        strings.push_back(0);
        return at;
    };
    const std::uint32_t file = add("libc.so.6"), v = add("GLIBC_9");
    // One Verneed of 16 bytes followed by one Vernaux of 16. That is why vn_aux is 16, counted
    // from the start of the Verneed, and why both next fields are 0. vn_cnt gives the single
    // Vernaux.
    e.append(verneed, 1, 2);  // vn_version
    e.append(verneed, 1, 2);  // vn_cnt
    e.append(verneed, file, 4);
    e.append(verneed, 16, 4); // vn_aux
    e.append(verneed, 0, 4);  // vn_next
    e.append(verneed, elfhash_test::elf_hash_of("GLIBC_9"), 4);
    e.append(verneed, 0, 2);  // vna_flags
    // This index ties the version to symbols: a symbol whose versym word is 2 needs GLIBC_9.
    e.append(verneed, 2, 2);  // vna_other: index 2
    e.append(verneed, v, 4);
    e.append(verneed, 0, 4);  // vna_next
    // The object may have reordered p and q, so the words are chosen by name and not by position.
    // Symbol 0 needs a word too, or those after it would be read one place off.
    for (std::size_t i = 0; i < o.names.size(); ++i)
        e.append(versym, o.names[i] == "p" ? 2 : 1, 2);
    // The symbol view is built here and not taken from tables(), because its strings have to
    // include the two names appended above.
    elfhash::dynamic_tables t;
    t.symbols = elfhash::symbol_view(span(o.contents.symbols), o.names.size(), span(strings), true,
                                     order_of(e));
    t.versions = elfhash::version_view(span(versym), {}, span(verneed), span(strings), order_of(e));
    t.gnu = elfhash::gnu_view::open_gnu(span(o.gnu), true, order_of(e)).view;
    EXPECT_EQ(elfhash::lookup(t, "p", "GLIBC_9").index, index_of(o, "p"));
    EXPECT_TRUE(elfhash::lookup(t, "p").found); // its one versioned definition
    // GLIBC_8 is in no record, so p must not fall back to the version it has. q fails for the
    // opposite reason: the version exists, but q's versym word is 1.
    EXPECT_FALSE(elfhash::lookup(t, "p", "GLIBC_8").found);
    EXPECT_FALSE(elfhash::lookup(t, "q", "GLIBC_9").found);
}

// A verdef chain written by hand, in each class and byte order: the
// records the view's walk meets, the version the loader knows each index
// by, and the faults of chains no loader can walk.
TEST(EngineVersions, ChainsAsTheLoaderWalksThem)
{
    struct def {
        std::uint16_t flags, index;
        const char *name;
    };
    struct row {
        const char *what;
        std::vector<def> defs;
        std::uint32_t last_next; // vd_next of the last definition
        bool shared_aux;         // every vd_aux leads to the first Verdaux
        std::uint16_t index;     // asked of known_version
        const char *known;       // its name, or nullptr for none
        // The fault expected in each class, as the same bytes can fail differently when offsets
        // are added in 64 or in 32 bits.
        elfhash::chain_fault::kind fault64, fault32;
    };
    using kind = elfhash::chain_fault::kind;
    // The links in numbers: with two records of 28 bytes the second starts at 28, and a last_next
    // of 28 leads to 56, the end of the bytes. 0xffffffe4 is -28 in 32 bits, so 28 plus it is 0
    // when the sum wraps and 4294967296 when it does not. The shared row packs three definitions
    // into 68 bytes, where three with a Verdaux each take 84.
    const row rows[] = {
        {"sound",
         {{1, 1, "lib.so"}, {0, 2, "V1"}, {0, 3, "V2"}},
         0,
         false,
         3,
         "V2",
         kind::none,
         kind::none},
        {"the base is no version",
         {{1, 1, "lib.so"}, {0, 2, "V1"}},
         0,
         false,
         1,
         nullptr,
         kind::none,
         kind::none},
        {"the last of one index",
         {{1, 1, "lib.so"}, {0, 2, "V1"}, {0, 2, "V2"}},
         0,
         false,
         2,
         "V2",
         kind::none,
         kind::none},
        {"a base definition is passed over",
         {{0, 2, "V1"}, {1, 2, "lib.so"}},
         0,
         false,
         2,
         "V1",
         kind::none,
         kind::none},
        {"past the end",
         {{1, 1, "lib.so"}, {0, 2, "V1"}},
         28,
         false,
         2,
         nullptr,
         kind::outside,
         kind::outside},
        // Back to the first: a 32-bit loader's arithmetic wraps round to it,
        // a 64-bit one's goes 4 GiB on.
        {"a link back",
         {{1, 1, "lib.so"}, {0, 2, "V1"}},
         0xffffffe4u,
         false,
         2,
         nullptr,
         kind::outside,
         kind::loops_back},
        {"shared names",
         {{1, 1, "lib.so"}, {0, 2, "V1"}, {0, 3, "V2"}},
         0,
         true,
         3,
         nullptr,
         kind::overfull,
         kind::overfull},
    };
    for (const encoding &e : encodings) {
        for (const row &r : rows) {
            SCOPED_TRACE(std::string(r.what) + (e.is64 ? ", 64-bit" : ", 32-bit") +
                         (e.big ? ", big" : ", little"));
            // Each Verdef followed by its Verdaux; or, with shared_aux, the
            // Verdefs and then one Verdaux, which each leads to.
            bytes strings{0}, verdef;
            const std::size_t n = r.defs.size();
            const std::uint32_t step = r.shared_aux ? 20 : 28;
            for (std::size_t k = 0; k < n; ++k) {
                const def &d = r.defs[k];
                const std::uint32_t name = static_cast<std::uint32_t>(strings.size());
                // The range runs one past the characters of d.name and so copies its closing zero.
                // The table starts with a zero byte, so no name has offset 0.
                strings.insert(strings.end(), d.name, d.name + std::string(d.name).size() + 1);
                e.append(verdef, 1, 2);
                e.append(verdef, d.flags, 2);
                e.append(verdef, d.index, 2);
                e.append(verdef, 1, 2);
                e.append(verdef, elfhash_test::elf_hash_of(d.name), 4);
                // With one Verdaux for all, the distance shrinks from record to record: for three
                // of them at 0, 20 and 40 it is 60, 40 and 20, each leading to offset 60.
                e.append(verdef, r.shared_aux ? 20 * (n - k) : 20, 4); // vd_aux
                e.append(verdef, k + 1 == n ? r.last_next : step, 4);   // vd_next
                // In the shared layout the Verdaux is written once, after the last Verdef, and
                // holds the name of that last definition.
                if (!r.shared_aux || k + 1 == n) {
                    e.append(verdef, name, 4);
                    e.append(verdef, 0, 4);
                }
            }
            // There is no versym, as this test asks by version index and not by symbol. The last
            // argument gives the class, which decides whether a link wraps at 32 bits.
            const elfhash::version_view v({}, span(verdef), {}, span(strings), order_of(e), e.is64);
            std::vector<std::uint64_t> met;
            elfhash::chain_walk w;
            // The callback notes the offset before it reads the name, so a record whose name fails
            // still counts as met. It hands on the result of definition_name and shares w with the
            // walk, so a fault in a link and one in a name are both read from w.fault.
            const bool walked = v.each_definition(w, [&](const elfhash::verdef_record &d) {
                met.push_back(d.offset);
                elfhash::verdaux_record a;
                return v.definition_name(d, w, a);
            });
            const kind fault = e.is64 ? r.fault64 : r.fault32;
            EXPECT_EQ(walked, fault == kind::none);
            EXPECT_EQ(w.fault.what, fault);
            if (fault == kind::none) {
                EXPECT_EQ(met.size(), n);
            }
            if (fault == kind::loops_back) {
                // The fault names both ends of the bad link: offset is the record that holds it,
                // the last one met, and to is where it leads, here the first record at 0.
                EXPECT_EQ(w.fault.offset, met.back());
                EXPECT_EQ(w.fault.to, 0u);
            }
            elfhash::version_view::known k;
            elfhash::table_error error = elfhash::table_error::none;
            const bool known = v.known_version(r.index, k, error);
            // A fault anywhere in the chain refuses the whole question. In the row that runs past
            // the end, index 2 stands in a sound record before the bad link, and the answer is
            // still an error and not V1.
            EXPECT_EQ(known, fault == kind::none);
            EXPECT_EQ(error, fault == kind::none ? elfhash::table_error::none
                                                 : elfhash::table_error::version_outside);
            // Two results are kept apart: the return value says whether the chain could be walked,
            // and k.found whether the index has a version. For the base index 1 the walk succeeds
            // and found is false.
            EXPECT_EQ(known && k.found, r.known != nullptr);
            if (known && k.found && r.known) {
                EXPECT_EQ(k.hash, elfhash_test::elf_hash_of(r.known));
                // Asks the other way round, with hash and name given, and has to agree with
                // known_version about the same index.
                EXPECT_TRUE(v.index_is(r.index, k.hash, r.known, error));
            }
        }
    }
}

// Versym without verdef or verneed: the loader reads no versions, and a
// lookup at any version takes what the name alone takes.
TEST(EngineVersions, VersymWithoutChainsIsNoVersions)
{
    versioned v;
    // Only versym is left: both chains are empty, while the symbols still carry their words, one
    // of them marked hidden.
    v.t.versions = elfhash::version_view(span(v.versym), {}, {}, span(v.strings), order_of(v.e));
    EXPECT_FALSE(v.t.versions.present());
    // Looked up after the versions were replaced, so the hidden mark no longer counts here either.
    // With the full versions this lookup would take the second version's f.
    const elfhash::lookup_result plain = elfhash::lookup(v.t, "f");
    ASSERT_TRUE(plain.found);
    // V9 was never defined, even in the full set, and has to be found all the same.
    for (const char *version : {"V1", "V2", "V9"}) {
        const elfhash::lookup_result at = elfhash::lookup(v.t, "f", version);
        EXPECT_TRUE(at.found) << version;
        EXPECT_EQ(at.index, plain.index) << version;
    }
}

// Step 1's version for the name alone, and the one default version taken.
TEST(EngineRule, DefaultVersions)
{
    // Indices 0 and 1 stand for no version, and the hidden bit does not change that: 0x8001
    // without its top bit is 1. From 2 on the bit decides between default and hidden.
    EXPECT_EQ(elfhash::name_version_fit(0), elfhash::version_fit::compared);
    EXPECT_EQ(elfhash::name_version_fit(0x8001), elfhash::version_fit::compared);
    EXPECT_EQ(elfhash::name_version_fit(2), elfhash::version_fit::default_version);
    EXPECT_EQ(elfhash::name_version_fit(0x8002), elfhash::version_fit::hidden);
    // Four states of the tally: nothing met, one version taken, one whose search ended on its
    // visibility, and two. Only the second yields a result. A lone hidden end keeps its reason for
    // the caller, and two defaults leave the choice open, so neither is taken.
    elfhash::default_versions none, one, hidden_end, two;
    one.meet(4, elfhash::search_end::returned);
    hidden_end.meet(4, elfhash::search_end::visibility);
    two.meet(4, elfhash::search_end::returned);
    two.meet(5, elfhash::search_end::returned);
    EXPECT_FALSE(none.taken());
    EXPECT_TRUE(one.taken());
    EXPECT_EQ(one.only(), 4u);
    EXPECT_FALSE(hidden_end.taken());
    EXPECT_EQ(hidden_end.only_end(), elfhash::search_end::visibility);
    EXPECT_FALSE(two.taken());
    EXPECT_EQ(two.count(), 2u);
}

// Tables no loader can walk: an error value, never a read outside.
TEST(EngineViews, BrokenTablesAreErrors)
{
    const encoding e{true, false};
    const elfhash::byte_order o = order_of(e);
    const object good(e, plain_symbols(10));
    // The lambdas take the bytes by value, and the view opened on them ends with the call. They
    // return the error alone, as a view passed out would point into a copy that is gone.
    auto sysv_error = [&](bytes b) { return elfhash::sysv_view::open(span(b), 4, o).error; };
    auto gnu_error = [&](bytes b) { return elfhash::gnu_view::open_gnu(span(b), true, o).error; };
    // Two header words of 4 bytes need 8, so 7 cannot hold the header. One byte cut from the end,
    // below, leaves the header readable but the words it counts no longer fit, which is a
    // different error.
    EXPECT_EQ(sysv_error(bytes(good.sysv.begin(), good.sysv.begin() + 7)),
              elfhash::table_error::too_small);
    EXPECT_EQ(sysv_error(bytes(good.sysv.begin(), good.sysv.end() - 1)),
              elfhash::table_error::counts_too_large);
    bytes zero = good.sysv;
    // put writes a value at an offset with a width: here 0 into the 4 bytes at 0, the bucket
    // count. Dividing a hash by that count would have no result.
    e.put(zero, 0, 0, 4);
    EXPECT_EQ(sysv_error(zero), elfhash::table_error::no_buckets);
    // The counts that do not fit are given for the caller's message.
    bytes big = good.sysv;
    e.put(big, 0, 1000, 4);
    const elfhash::sysv_view::opened too_many = elfhash::sysv_view::open(span(big), 4, o);
    EXPECT_EQ(too_many.error, elfhash::table_error::counts_too_large);
    EXPECT_FALSE(too_many.view.valid());
    EXPECT_EQ(too_many.nbucket, 1000u);
    EXPECT_EQ(too_many.nchain, good.names.size());
    // A GNU header is four words, 16 bytes, so 15 are too few.
    EXPECT_EQ(gnu_error(bytes(good.gnu.begin(), good.gnu.begin() + 15)),
              elfhash::table_error::too_small);
    bytes b = good.gnu;
    // The word at 8 is the number of bloom words, and 3 is not a power of two. The word at 12 is
    // the shift, and 32 is as wide as the hash it would shift.
    e.put(b, 8, 3, 4);
    EXPECT_EQ(gnu_error(b), elfhash::table_error::bloom_size);
    b = good.gnu;
    e.put(b, 12, 32, 4);
    EXPECT_EQ(gnu_error(b), elfhash::table_error::bloom_shift);
    b = good.gnu;
    e.put(b, 0, 1000, 4);
    EXPECT_EQ(gnu_error(b), elfhash::table_error::counts_too_large);

    // A chain that loops, and one that names a symbol past nchain.
    elfhash_test::sysv_words loop(good.names, 1);
    // With a single bucket any name's search starts at the same head. That symbol's chain word now
    // names the symbol itself, so a search for an absent name would go round for ever without a
    // bound on its steps.
    loop.chain(loop.bucket(0)) = loop.bucket(0);
    elfhash::dynamic_tables t = good.tables();
    bytes looped = loop.encode(e, 4);
    t.sysv = elfhash::sysv_view::open(span(looped), 4, o).view;
    EXPECT_EQ(elfhash::lookup(t, "absent").error, elfhash::table_error::chain_loops);
    elfhash_test::sysv_words far(good.names, 1);
    // 99 is past the ten symbols the chain array covers, so the very first step of the search is
    // already out of range.
    far.bucket(0) = 99;
    bytes farther = far.encode(e, 4);
    t.sysv = elfhash::sysv_view::open(span(farther), 4, o).view;
    EXPECT_EQ(elfhash::lookup(t, "absent").error, elfhash::table_error::index_out_of_range);

    // A GNU run without its last mark, cut where the table ends.
    elfhash_test::gnu_words run(good.names, 1, 1, 1, 6, 64);
    // The lowest bit of a chain word marks the last of a run. Cleared in all of them, the run has
    // no end but the end of the table.
    for (std::uint32_t &c : run.chains)
        c &= ~1u;
    // Sets the filter bits of "absent". Without them the bloom filter could reject the name before
    // the chain is read, and the missing mark would go unnoticed.
    run.set_bloom(elfhash_test::gnu_hash_of("absent"), 64);
    bytes unended = run.encode(e);
    elfhash::dynamic_tables g = good.tables();
    g.gnu = elfhash::gnu_view::open_gnu(span(unended), true, o).view;
    EXPECT_EQ(elfhash::lookup(g, "absent").error, elfhash::table_error::chain_past_table);
    EXPECT_EQ(elfhash::symbol_count(g.gnu).error, elfhash::table_error::chain_past_table);
    // Symbols the count does not cover: an index out of range.
    g.symbols =
        elfhash::symbol_view(span(good.contents.symbols), 3, span(good.contents.strings), true, o);
    g.gnu = elfhash::gnu_view::open_gnu(span(good.gnu), true, o).view;
    // The GNU table is sound again and leads to index 9, but the symbol view above holds just 0, 1
    // and 2.
    EXPECT_EQ(elfhash::lookup(g, good.names[9]).error, elfhash::table_error::index_out_of_range);
    // A MIPS xhash translation entry past the symbol table.
    std::vector<std::uint32_t> hashed;
    for (std::uint32_t i = 1; i < good.names.size(); ++i)
        hashed.push_back(i);
    elfhash_test::xhash_words far_translation(good.names, hashed, 1, 1, 6, 64);
    // Changes one position of the translation, so the hash part of the table stays sound and the
    // fault shows only when a position is turned into a symbol index.
    far_translation.translation[0] = 99;
    const bytes translated = far_translation.encode(e);
    g.symbols = elfhash::symbol_view(span(good.contents.symbols), good.names.size(),
                                     span(good.contents.strings), true, o);
    g.gnu = elfhash::gnu_view::open_mips_xhash(span(translated), true, o, good.names.size()).view;
    // Asks for all nine names and needs one of them to meet the altered entry; the others may well
    // be found.
    bool out_of_range = false;
    for (std::size_t i = 1; i < good.names.size(); ++i)
        out_of_range |=
            elfhash::lookup(g, good.names[i]).error == elfhash::table_error::index_out_of_range;
    EXPECT_TRUE(out_of_range);
    EXPECT_EQ(
        elfhash::gnu_view::open_mips_xhash(span(translated), true, o, good.names.size() + 1).error,
        elfhash::table_error::counts_too_large);

    // A name that runs past the string table.
    g.symbols = elfhash::symbol_view(
        span(good.contents.symbols), good.names.size(),
        {good.contents.strings.data(), good.contents.strings.size() - 1}, true, o);
    const std::size_t last = good.names.size() - 1;
    // The string view above ends one byte early and so cuts the closing zero of the last string. g
    // still holds the xhash table with the altered entry, so some lookup here fails on its index
    // instead; one name that runs outside is enough.
    bool any_outside = false;
    for (std::size_t i = 1; i <= last; ++i)
        any_outside |=
            elfhash::lookup(g, good.names[i]).error == elfhash::table_error::name_outside;
    EXPECT_TRUE(any_outside);
}

// A checker's walk of the runs a step at a time, bounded by the symbol
// count it knows: every position from symoffset on met once, in each
// encoding, and the words the view gives are the writer's.
TEST(EngineViews, RunStepsMeetEveryPositionOnce)
{
    for (const encoding &e : encodings) {
        const object o(e, plain_symbols(40));
        // Has to be given the same numbers as the GNU table in object, as the bloom and bucket
        // words below are compared one by one.
        const elfhash_test::gnu_words w(o.names, 1, 3, 2, 7, 8 * e.address_size());
        const auto g = elfhash::gnu_view::open_gnu(span(o.gnu), e.is64, order_of(e));
        ASSERT_EQ(g.error, elfhash::table_error::none);
        for (std::uint64_t k = 0; k < w.bloom_size; ++k)
            EXPECT_EQ(g.view.bloom(k), w.bloom[static_cast<std::size_t>(k)]);
        std::vector<int> met(o.names.size(), 0);
        for (std::uint64_t b = 0; b < g.view.nbuckets(); ++b) {
            elfhash::gnu_view::step s = g.view.run_start(b, o.names.size());
            // The first step is the bucket word itself. It is 0 for an empty bucket, in which case
            // the loop below does not run.
            EXPECT_EQ(s.next, w.buckets[static_cast<std::size_t>(b)]);
            // next is 0 at the end of a run. That cannot be mistaken for a symbol, since the
            // hashed symbols start at 1.
            for (; s.next != 0; s = g.view.run_next(s.next, o.names.size())) {
                ASSERT_EQ(s.error, elfhash::table_error::none);
                const auto i = static_cast<std::size_t>(s.next);
                EXPECT_EQ(elfhash_test::gnu_hash_of(o.names[i]) % 3, b);
                ++met[i];
            }
            EXPECT_EQ(s.error, elfhash::table_error::none);
        }
        // Counts the symbols met exactly once, and all 39 have to be. One left out and one met
        // twice each lower the count, where a plain sum of the meetings could even out.
        EXPECT_EQ(std::count(met.begin() + 1, met.end(), 1),
                  static_cast<std::ptrdiff_t>(o.names.size() - 1));
    }
}

// Where a step stops a walk, and what it says: by each bound in turn.
TEST(EngineViews, RunStepsStopAtEachBound)
{
    const encoding e{true, false};
    const elfhash::byte_order o = order_of(e);
    const object good(e, plain_symbols(10));
    const std::uint64_t n = good.names.size();
    elfhash_test::gnu_words unended(good.names, 1, 1, 1, 6, 64);
    for (std::uint32_t &c : unended.chains)
        c &= ~1u;
    const bytes unended_bytes = unended.encode(e);
    elfhash_test::gnu_words low(good.names, 2, 1, 1, 6, 64);
    // The table is written as if its first hashed symbol were 2, and the bucket then points to
    // symbol 1, which has no chain word.
    low.buckets[0] = 1;
    const bytes low_bytes = low.encode(e);
    struct bound {
        // A reference, so the two byte vectors above must stay alive and unchanged while the cases
        // run.
        const bytes &table;
        std::uint64_t end;
        bool at_start;
        elfhash::table_error error;
    };
    // n is 10 and the unmarked run starts at 1, with chain words for 1 to 9. With end 1 the bucket
    // word is already too large. With end 10 the step after 9 reaches the bound first and reports
    // the missing mark. With end 11 position 10 would be allowed, but the table has no word for
    // it.
    const bound cases[] = {
        {unended_bytes, 1, true, elfhash::table_error::index_out_of_range}, // a bucket word at end
        {low_bytes, n, true, elfhash::table_error::index_out_of_range},    // one below symoffset
        {unended_bytes, n, false, elfhash::table_error::chain_without_mark},
        {unended_bytes, n + 1, false, elfhash::table_error::chain_past_table},
    };
    for (const bound &c : cases) {
        const auto g = elfhash::gnu_view::open_gnu(span(c.table), true, o);
        ASSERT_EQ(g.error, elfhash::table_error::none);
        elfhash::table_error first = elfhash::table_error::none;
        bool at_start = false;
        // Ends at the first error, whichever bucket it is in, and at_start then tells whether the
        // bucket word or a later step caused it.
        for (std::uint64_t b = 0; b < g.view.nbuckets() && first == elfhash::table_error::none;
             ++b) {
            elfhash::gnu_view::step s = g.view.run_start(b, c.end);
            at_start = s.error != elfhash::table_error::none;
            if (at_start) {
                EXPECT_EQ(s.next, g.view.bucket(b)); // the word, for the message
            }
            while (s.error == elfhash::table_error::none && s.next != 0)
                s = g.view.run_next(s.next, c.end);
            first = s.error;
        }
        EXPECT_EQ(first, c.error);
        EXPECT_EQ(at_start, c.at_start);
    }
}

// A header no loader accepts still gives the words read, for the caller's
// message.
TEST(EngineViews, RefusedHeadersKeepTheirWords)
{
    const encoding e{false, true};
    const object good(e, plain_symbols(10));
    struct refused {
        std::size_t offset;
        std::uint32_t value;
        elfhash::table_error error;
    };
    // The offsets are those of the header words: 0 for the buckets, 8 for the bloom words and 12
    // for the shift. 1000 buckets do not fit in the bytes, 6 is not a power of two and 40 is more
    // than a 32-bit hash can be shifted by.
    const refused cases[] = {{0, 0, elfhash::table_error::no_buckets},
                             {0, 1000, elfhash::table_error::counts_too_large},
                             {8, 6, elfhash::table_error::bloom_size},
                             {12, 40, elfhash::table_error::bloom_shift}};
    for (const refused &c : cases) {
        bytes b = good.gnu;
        e.put(b, c.offset, c.value, 4);
        const auto g = elfhash::gnu_view::open_gnu(span(b), false, order_of(e));
        EXPECT_EQ(g.error, c.error);
        EXPECT_FALSE(g.view.valid());
        // Listed in header order, so that offset / 4 finds the changed word: offset 12 gives
        // words[3], the shift.
        const std::uint32_t words[] = {g.view.nbuckets(), g.view.symoffset(), g.view.bloom_size(),
                                       g.view.bloom_shift()};
        EXPECT_EQ(words[c.offset / 4], c.value);
        // The word at 4 is changed in none of the cases, so it has to read 1 however early the
        // header was refused.
        EXPECT_EQ(g.view.symoffset(), 1u);
    }
}

// The builders write what the tests' writer writes, field by field.
TEST(EngineBuilders, WriteWhatTheWriterWrites)
{
    for (const encoding &e : encodings) {
        // Sorted for the 17 buckets of the shape used below, as gnu_build refuses symbols that are
        // not grouped. The SysV table takes any order and just uses the same names.
        const std::vector<std::string> names = by_bucket(names_of(60), 17);
        for (unsigned word : {4u, 8u}) {
            // Symbol 0 has a place in the chain array but belongs to no chain; not_hashed in its
            // slot says so and keeps the other hashes at their symbols' indices.
            std::vector<std::uint32_t> hashes{elfhash::not_hashed};
            for (std::size_t i = 1; i < names.size(); ++i)
                hashes.push_back(elfhash_test::elf_hash_of(names[i]));
            bytes out(static_cast<std::size_t>(elfhash::sysv_table_size(13, names.size(), word)));
            ASSERT_EQ(elfhash::sysv_build({out.data(), out.size()}, word, order_of(e), 13,
                                          hashes.data(), names.size()),
                      elfhash::table_error::none);
            EXPECT_EQ(out, elfhash_test::sysv_words(names, 13).encode(e, word));
            EXPECT_EQ(elfhash::sysv_build({out.data(), out.size() - 1}, word, order_of(e), 13,
                                          hashes.data(), names.size()),
                      elfhash::table_error::storage_too_small);
        }
        // Unlike the SysV hashes, this list has no slot for symbol 0: gnu[0] belongs to symbol 1,
        // and the 1 passed to gnu_build says so.
        std::vector<std::uint32_t> gnu;
        for (std::size_t i = 1; i < names.size(); ++i)
            gnu.push_back(elfhash_test::gnu_hash_of(names[i]));
        const elfhash::gnu_shape shape{17, 4, 9};
        bytes out(static_cast<std::size_t>(elfhash::gnu_table_size(shape, e.is64, gnu.size())));
        ASSERT_EQ(elfhash::gnu_build({out.data(), out.size()}, shape, e.is64, order_of(e), 1,
                                     gnu.data(), gnu.size()),
                  elfhash::table_error::none);
        EXPECT_EQ(out, elfhash_test::gnu_words(names, 1, 17, 4, 9, 8 * e.address_size()).encode(e));
    }
}

// The symbols entered in an order of the caller's, each to the head of its
// chain; and what no table can be made of.
TEST(EngineBuilders, SysvInOrderEntersEachSymbolAtItsChainsHead)
{
    const std::vector<std::string> names = names_of(40);
    // Four orders of entry. two_in_three leaves out each third symbol, which then has a chain word
    // but is in no chain; odd_then_even runs 1, 3, 5 and so on, then 2, 4, 6.
    std::vector<std::size_t> ascending, odd_then_even, two_in_three;
    for (std::size_t i = 1; i < names.size(); ++i) {
        ascending.push_back(i);
        if (i % 3 != 0)
            two_in_three.push_back(i);
    }
    std::vector<std::size_t> descending(ascending.rbegin(), ascending.rend());
    for (std::size_t first : {std::size_t{1}, std::size_t{2}})
        for (std::size_t i = first; i < names.size(); i += 2)
            odd_then_even.push_back(i);
    std::vector<std::uint32_t> hashes{elfhash::not_hashed};
    for (std::size_t i = 1; i < names.size(); ++i)
        hashes.push_back(elfhash_test::elf_hash_of(names[i]));
    // out must already have its size, as the builder writes into the storage it is given. The
    // order is copied to 32-bit indices, which the builder takes, while the tests' writer takes
    // std::size_t.
    auto build = [&](bytes &out, const std::vector<std::size_t> &order, const encoding &e,
                     unsigned word) {
        const std::vector<std::uint32_t> entered(order.begin(), order.end());
        return elfhash::sysv_build_in_order({out.data(), out.size()}, word, order_of(e), 7,
                                            hashes.data(), names.size(), entered.data(),
                                            entered.size());
    };
    for (const encoding &e : encodings)
        for (unsigned word : {4u, 8u})
            for (const std::vector<std::size_t> *order :
                 {&ascending, &descending, &odd_then_even, &two_in_three}) {
                // Filled with a value that is not zero, so a word the builder forgets to write,
                // such as the chain word of a symbol left out of the order, makes the comparison
                // fail.
                bytes out(static_cast<std::size_t>(elfhash::sysv_table_size(7, names.size(), word)),
                          0xee);
                ASSERT_EQ(build(out, *order, e, word), elfhash::table_error::none);
                EXPECT_EQ(out, elfhash_test::sysv_words(names, 7, *order).encode(e, word));
            }

    const encoding e = encodings[0];
    // Indices the builder must refuse: 0, the first one past the last symbol, and repeats at
    // several distances. Entering 5 twice in a row shows why: the second time 5 is already the
    // head, so its chain word would be set to 5 and lead to itself.
    struct row {
        std::vector<std::size_t> order;
        elfhash::table_error error;
    } rows[] = {
        {{3, 0, 4}, elfhash::table_error::index_out_of_range},
        {{3, names.size()}, elfhash::table_error::index_out_of_range},
        {{5, 5}, elfhash::table_error::chain_loops},
        {{5, 9, 12, 5}, elfhash::table_error::chain_loops},
        {{9, 1, 2, 3, 4, 5, 6, 7, 8, 9}, elfhash::table_error::chain_loops},
    };
    for (const row &r : rows) {
        bytes out(static_cast<std::size_t>(elfhash::sysv_table_size(7, names.size(), 4)));
        EXPECT_EQ(build(out, r.order, e, 4), r.error) << r.order.size();
    }
    bytes small(static_cast<std::size_t>(elfhash::sysv_table_size(7, names.size(), 4)) - 1);
    EXPECT_EQ(build(small, ascending, e, 4), elfhash::table_error::storage_too_small);
}

TEST(EngineBuilders, GnuOrderGroupsByBucketKeepingEachBucketsOrder)
{
    const std::vector<std::string> names = names_of(50);
    std::vector<std::uint32_t> hashes;
    for (std::size_t i = 1; i < names.size(); ++i)
        hashes.push_back(elfhash_test::gnu_hash_of(names[i]));
    // Both outputs are sized by the caller: order has one slot for each hash, and counts one for
    // each of the 7 buckets.
    std::vector<std::uint32_t> order(hashes.size()), counts(7);
    elfhash::gnu_order(hashes.data(), hashes.size(), 7, order.data(), counts.data());
    std::vector<std::string> ours;
    std::vector<std::uint32_t> sorted;
    for (std::uint32_t k : order) {
        // order holds positions in hashes, which starts at symbol 1, so position k is the name at
        // k + 1.
        ours.push_back(names[k + 1]);
        sorted.push_back(hashes[k]);
    }
    std::vector<std::string> theirs = by_bucket(names, 7);
    // by_bucket keeps symbol 0's empty name in front, and gnu_order never saw it.
    theirs.erase(theirs.begin());
    EXPECT_EQ(ours, theirs);
    bytes out(static_cast<std::size_t>(elfhash::gnu_table_size({7, 1, 6}, true, hashes.size())));
    // Unsorted, the symbols are not grouped by bucket; sorted, they are.
    EXPECT_EQ(elfhash::gnu_build({out.data(), out.size()}, {7, 1, 6}, true,
                                 elfhash::byte_order::little, 1, hashes.data(), hashes.size()),
              elfhash::table_error::not_grouped);
    EXPECT_EQ(elfhash::gnu_build({out.data(), out.size()}, {7, 1, 6}, true,
                                 elfhash::byte_order::little, 1, sorted.data(), sorted.size()),
              elfhash::table_error::none);
}

} // namespace

// loaded_object over an image laid out here: one load segment at the
// image's start, the dynamic segment in it, each address entry written
// either as the loader leaves relocated ones (an address) or as the file
// has it (an offset from the load address).
namespace {

// Stands in for what dl_iterate_phdr reports about a loaded library. info points to phdrs and both
// refer to memory, so an image has to stay where it is while a loaded_object made from it is in
// use.
struct image {
    std::vector<unsigned char> memory;
    ElfW(Phdr) phdrs[2] = {};
    dl_phdr_info info = {};

    // relocated[k]: whether the k-th of DT_SYMTAB, DT_STRTAB, DT_GNU_HASH
    // is an address.
    image(const std::vector<std::string> &names, const bool relocated[3],
          std::uint64_t strtab_shift = 0)
    {
        // loaded_object reads the process's own ELF types, so the tables have to be in the class
        // and byte order this program runs in.
        const encoding e{sizeof(void *) == 8, elfhash::native_order() == elfhash::byte_order::big};
        std::vector<symbol_def> defs;
        for (std::size_t i = 1; i < names.size(); ++i)
            defs.push_back({names[i], 0x100 + i});
        const elfhash_test::symbol_contents c = elfhash_test::symbols_of(e, defs);
        const bytes gnu =
            elfhash_test::gnu_words(names, 1, 1, 1, 6, 8 * e.address_size()).encode(e);
        // Appends b at the next multiple of 16, which keeps the entries aligned for direct access.
        // It returns an offset and not a pointer, because a later append may move the vector's
        // storage.
        auto place = [&](const bytes &b) {
            while (memory.size() % 16 != 0)
                memory.push_back(0);
            const std::size_t at = memory.size();
            memory.insert(memory.end(), b.begin(), b.end());
            return at;
        };
        const std::size_t symtab = place(c.symbols), strtab = place(c.strings), hash = place(gnu);
        // 16 zeroed entries, of which five are written below.
        const std::size_t dynamic = place(bytes(16 * sizeof(ElfW(Dyn)), 0));
        memory.resize(memory.size() + 64, 0);
        // Taken after the last resize. Any growth of memory from here on would make this address,
        // and the entries made from it, point to freed storage.
        const auto base = reinterpret_cast<ElfW(Addr)>(memory.data());
        // The shift changes the address written for the string table, not where its bytes lie.
        // That is how a test gets an entry that leads out of the image.
        const std::size_t at[3] = {symtab, static_cast<std::size_t>(strtab + strtab_shift), hash};
        const decltype(ElfW(Dyn)::d_tag) tags[3] = {DT_SYMTAB, DT_STRTAB, DT_GNU_HASH};
        auto *d = reinterpret_cast<ElfW(Dyn) *>(memory.data() + dynamic);
        for (std::size_t k = 0; k < 3; ++k) {
            d[k].d_tag = tags[k];
            // For a table at offset 0x40 this writes either base + 0x40 or plain 0x40. The symbol
            // table is placed first, at offset 0, so its entry is 0 when not relocated, and that 0
            // has to be read as an offset and not as a missing table.
            d[k].d_un.d_ptr = (relocated[k] ? base : 0) + at[k];
        }
        d[3].d_tag = DT_STRSZ;
        d[3].d_un.d_val = c.strings.size();
        d[4].d_tag = DT_NULL;
        phdrs[0].p_type = PT_LOAD;
        phdrs[0].p_flags = PF_R;
        // With p_vaddr left at 0 the segment covers the whole of memory from base on. This is the
        // range in which an entry has to lie to count as a table.
        phdrs[0].p_memsz = memory.size();
        phdrs[1].p_type = PT_DYNAMIC;
        phdrs[1].p_vaddr = dynamic;
        phdrs[1].p_memsz = 16 * sizeof(ElfW(Dyn));
        info.dlpi_addr = base;
        info.dlpi_phdr = phdrs;
        info.dlpi_phnum = 2;
    }
    // A copy's info would still point to the first image's headers, and its dynamic entries to the
    // first image's memory.
    image(const image &) = delete;
};

TEST(EngineLoadedObject, EachEntryAnAddressOrAnOffset)
{
    const std::vector<std::string> names = by_bucket(names_of(12), 1);
    // The bits of mask choose the entries that are addresses. With 5, binary 101, the symbol table
    // and the hash table are addresses and the string table is an offset, so the form has to be
    // settled for each entry alone.
    for (unsigned mask = 0; mask < 8; ++mask) {
        const bool relocated[3] = {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
        const image m(names, relocated);
        const elfhash::loaded_object o(m.info);
        ASSERT_EQ(o.error(), elfhash::table_error::none) << mask;
        for (std::size_t i = 1; i < names.size(); ++i) {
            const ElfW(Sym) *s = o.find(names[i]);
            ASSERT_NE(s, nullptr) << names[i];
            // Compares the value the constructor gave symbol i, so a hit on the wrong symbol fails
            // here even though a symbol was found.
            EXPECT_EQ(s->st_value, 0x100 + i);
        }
        EXPECT_EQ(o.find("name_1"), nullptr);
    }
}

TEST(EngineLoadedObject, AnEntryOutsideTheSegmentsIsNoTable)
{
    const std::vector<std::string> names = by_bucket(names_of(5), 1);
    const bool relocated[3] = {true, true, true};
    // 1 << 24 is 16 MiB, far more than the tables of five names take. Only the string table's
    // entry is moved; the symbol and hash tables stay inside the segment.
    const image m(names, relocated, std::uint64_t{1} << 24); // past the image, in either word size
    const elfhash::loaded_object o(m.info);
    EXPECT_EQ(o.error(), elfhash::table_error::no_table);
    // A lookup after the failed construction is allowed and finds nothing, even for a name that is
    // in the image.
    EXPECT_EQ(o.find(names[1]), nullptr);
}

} // namespace
