// SPDX-License-Identifier: MIT
// The engine's builders against the linkers: for each library
// make_linker_tables.sh linked, the bucket counts and Bloom filter that
// bucket_choice.hpp gives for its linker are the ones the linker chose, and
// sysv_build and gnu_build, given its symbols, write its tables byte for
// byte (but the order within GNU ld's and gold's SysV chains).  The engine's views count what the
// command counts of each.
//   elfhash_engine_builders_tests --dir=DIR
#include "opened_file.hpp"

#include <elfhash/gnu_builder.hpp>
#include <elfhash/gnu_view.hpp>
#include <elfhash/name_hash.hpp>
#include <elfhash/symbol_count.hpp>
#include <elfhash/sysv_builder.hpp>
#include <elfhash/sysv_view.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace elfhash::cli;

std::string dir;

const std::map<std::string, elfhash::linker> linkers = {{"bfd", elfhash::linker::gnu_ld},
                                                        {"gold", elfhash::linker::gold},
                                                        {"lld", elfhash::linker::lld},
                                                        {"mold", elfhash::linker::mold}};

struct opened : elfhash_test::opened_file {
    using opened_file::opened_file;
    elfhash::byte_order order() const
    {
        return file->big_endian() ? elfhash::byte_order::big : elfhash::byte_order::little;
    }
};

// The symbols of each chain, in index order.
std::vector<std::set<std::size_t>> chains_of(const std::vector<unsigned char> &table,
                                             elfhash::byte_order order)
{
    const elfhash::sysv_view v =
        elfhash::sysv_view::open({table.data(), table.size()}, 4, order).view;
    std::vector<std::set<std::size_t>> chains(v.nbucket());
    for (std::uint64_t b = 0; b < v.nbucket(); ++b)
        for (std::uint64_t i = v.bucket(b); i != 0 && chains[b].insert(i).second; i = v.chain(i)) {
        }
    return chains;
}

void sysv_as_linked(const opened &o, elfhash::linker l)
{
    const found_table *t = o.of(hash_format::sysv);
    ASSERT_NE(t, nullptr);
    const std::vector<unsigned char> own = o.bytes(*t);
    const auto view = elfhash::sysv_view::open({own.data(), own.size()}, 4, o.order());
    ASSERT_EQ(view.error, elfhash::table_error::none);
    const symbol_table &symbols = t->table->symbols();
    EXPECT_EQ(elfhash::symbol_count(view.view).count, symbols.size());
    EXPECT_EQ(elfhash::sysv_bucket_count(l, symbols.size()), view.view.nbucket());
    std::vector<std::uint32_t> hashes(symbols.size(), elfhash::not_hashed);
    for (std::size_t i = 0; i < symbols.size(); ++i)
        if (elfhash::sysv_hashes(i, symbols.info(i) >> 4))
            hashes[i] = elfhash::elf_hash_of(symbols.name(i));
    std::vector<unsigned char> built(own.size());
    ASSERT_EQ(elfhash::sysv_build({built.data(), built.size()}, 4, o.order(), view.view.nbucket(),
                                  hashes.data(), symbols.size()),
              elfhash::table_error::none);
    // lld and mold enter the symbols in index order, as the builder does;
    // GNU ld and gold in an order of their own hash tables, which the file
    // does not show: their chains hold the same symbols.
    if (l == elfhash::linker::lld || l == elfhash::linker::mold)
        EXPECT_EQ(built, own);
    else
        EXPECT_EQ(chains_of(built, o.order()), chains_of(own, o.order()));
}

void gnu_as_linked(const opened &o, elfhash::linker l)
{
    const found_table *t = o.of(hash_format::gnu);
    ASSERT_NE(t, nullptr);
    const std::vector<unsigned char> own = o.bytes(*t);
    const bool is64 = o.file->is64();
    const auto view = elfhash::gnu_view::open_gnu({own.data(), own.size()}, is64, o.order());
    ASSERT_EQ(view.error, elfhash::table_error::none);
    const symbol_table &symbols = t->table->symbols();
    const std::uint32_t symoffset = view.view.symoffset();
    const std::size_t hashed = symbols.size() > symoffset ? symbols.size() - symoffset : 0;
    if (hashed > 0) {
        EXPECT_EQ(elfhash::symbol_count(view.view).count, symbols.size());
    }
    const elfhash::gnu_shape shape = elfhash::gnu_shape_of(l, hashed, is64);
    EXPECT_EQ(shape.nbuckets, view.view.nbuckets());
    EXPECT_EQ(shape.bloom_size, view.view.bloom_size());
    EXPECT_EQ(shape.bloom_shift, view.view.bloom_shift());
    std::vector<std::uint32_t> hashes;
    for (std::size_t i = symoffset; i < symbols.size(); ++i)
        hashes.push_back(elfhash::gnu_hash_of(symbols.name(i)));
    // The linker's order is one that groups the symbols by bucket, as
    // gnu_order's does.
    std::vector<std::uint32_t> order(hashes.size()), counts(view.view.nbuckets());
    elfhash::gnu_order(hashes.data(), hashes.size(), view.view.nbuckets(), order.data(),
                       counts.data());
    for (std::size_t k = 0; k < order.size(); ++k)
        EXPECT_EQ(hashes[order[k]] % view.view.nbuckets(), hashes[k] % view.view.nbuckets());
    std::vector<unsigned char> built(own.size());
    const elfhash::gnu_shape as_linked{view.view.nbuckets(), view.view.bloom_size(),
                                       view.view.bloom_shift()};
    ASSERT_EQ(elfhash::gnu_build({built.data(), built.size()}, as_linked, is64, o.order(),
                                 symoffset, hashes.data(), hashes.size()),
              elfhash::table_error::none);
    EXPECT_EQ(built, own);
}

TEST(EngineBuilders, WriteWhatEachLinkerWrote)
{
    std::size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".so")
            continue;
        const auto linker = linkers.find(name.substr(0, name.find('-')));
        ASSERT_NE(linker, linkers.end()) << name;
        SCOPED_TRACE(name);
        const opened o(entry.path().string());
        sysv_as_linked(o, linker->second);
        gnu_as_linked(o, linker->second);
        ++files;
    }
    EXPECT_GT(files, 0u);
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--dir=", 0) == 0)
            dir = argv[i] + 6;
    return RUN_ALL_TESTS();
}
