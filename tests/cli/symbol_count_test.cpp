// SPDX-License-Identifier: MIT
// The count of the loader's symbol table, from the evidence a file without
// section headers gives, on files made here: the relocations (in each
// byte order of r_info, MIPS's too), DT_VERSYM, the next region the
// dynamic segment names, the tables' own counts, and which of them wins.
#include "dynamic_segment.hpp"
#include "elf_file.hpp"
#include "symbol_count.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace elfhash::cli;

constexpr std::uint64_t dt_hash = 4, dt_strtab = 5, dt_symtab = 6, dt_rela = 7, dt_relasz = 8,
                        dt_relaent = 9, dt_versym = 0x6ffffff0, dt_verneed = 0x6ffffffe;
constexpr std::uint64_t dynamic_at = 0x1800, size = 0x2000;

// A little-endian ELF64 shared object of one PT_LOAD that maps all of it,
// its dynamic array at dynamic_at, and no section headers.
class crafted {
public:
    explicit crafted(std::uint16_t machine = 62, std::size_t file_size = size)
        : bytes_(file_size, 0), machine_(machine)
    {
    }
    void put(std::uint64_t at, std::size_t width, std::uint64_t v)
    {
        for (std::size_t i = 0; i < width; ++i)
            bytes_[at + i] = static_cast<unsigned char>(v >> (8 * i));
    }
    void entry(std::uint64_t tag, std::uint64_t value) { entries_.emplace_back(tag, value); }
    // Relocation k of the Elf64_Rela table at `table`, with that r_info.
    void rela(std::uint64_t table, std::size_t k, std::uint64_t info)
    {
        put(table + 24 * k + 8, 8, info);
    }

    const std::vector<unsigned char> &finish()
    {
        const unsigned char ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
        std::copy(std::begin(ident), std::end(ident), bytes_.begin());
        put(16, 2, 3); // ET_DYN
        put(18, 2, machine_);
        put(32, 8, 64); // e_phoff
        put(52, 2, 64);
        put(54, 2, 56);
        put(56, 2, 2);
        const std::uint64_t phdrs[2][3] = {{1, 0, bytes_.size()},
                                           {2, dynamic_at, 16 * (entries_.size() + 1)}};
        for (std::size_t k = 0; k < 2; ++k) {
            std::uint64_t h = 64 + 56 * k;
            put(h, 4, phdrs[k][0]);
            put(h + 8, 8, phdrs[k][1]);      // p_offset
            put(h + 16, 8, phdrs[k][1]);     // p_vaddr
            put(h + 32, 8, phdrs[k][2]);     // p_filesz
        }
        for (std::size_t k = 0; k < entries_.size(); ++k) {
            put(dynamic_at + 16 * k, 8, entries_[k].first);
            put(dynamic_at + 16 * k + 8, 8, entries_[k].second);
        }
        return bytes_;
    }

private:
    std::vector<unsigned char> bytes_;
    std::uint16_t machine_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> entries_;
};

std::optional<symbol_count> count(crafted &c, std::vector<symbol_count> evidence = {},
                                  std::optional<section> dynsym = std::nullopt)
{
    const std::vector<unsigned char> &b = c.finish();
    elf_file file(b.data(), b.size());
    dynamic_segment dynamic(file);
    return count_dynamic_symbols(file, dynamic, 24, dynsym, relocation_reader(file, dynamic),
                                 std::move(evidence));
}

// "10 next_region DT_STRTAB 0x2f0": the count, what gave it and where.
std::string counted(const std::optional<symbol_count> &c)
{
    if (!c)
        return "none";
    static const char *const bases[] = {"dynamic_count", "section", "hash_table", "relocations",
                                        "versions", "next_region"};
    char address[24];
    std::snprintf(address, sizeof address, "%#llx", static_cast<unsigned long long>(c->by.address));
    return std::to_string(c->entries) + " " + bases[static_cast<int>(c->how)] + " " +
           (c->by.what == region::kind::dynamic_entry ? dt_name(c->by.tag) : "section") + " " +
           address;
}

TEST(SymbolCount, UpToTheNextRegion)
{
    crafted c;
    c.entry(dt_symtab, 0x200);
    c.entry(dt_strtab, 0x200 + 10 * 24);
    EXPECT_EQ(counted(count(c)), "10 next_region DT_STRTAB 0x2f0");
}

TEST(SymbolCount, TheMostEvidenceWinsAndTheTableOnATie)
{
    crafted c;
    c.entry(dt_symtab, 0x200);
    c.entry(dt_strtab, 0x200 + 10 * 24);
    const region table = region::dynamic_entry(dt::hash, 0x100);
    EXPECT_EQ(counted(count(c, {{symbol_count::basis::hash_table, 10, table}})),
              "10 hash_table DT_HASH 0x100");
    EXPECT_EQ(counted(count(c, {{symbol_count::basis::hash_table, 9, table}})),
              "10 next_region DT_STRTAB 0x2f0");
    EXPECT_EQ(counted(count(c, {{symbol_count::basis::hash_table, 20, table}})),
              "20 hash_table DT_HASH 0x100");
}

TEST(SymbolCount, ASectionCountsAlone)
{
    crafted c;
    c.entry(dt_symtab, 0x200);
    c.entry(dt_strtab, 0x200 + 10 * 24);
    section dynsym{3, 0, sht_dynsym, shf_alloc, 4, 1, 0x200, 7 * 24, 24, 0, 0x200};
    std::optional<symbol_count> n = count(
        c, {{symbol_count::basis::hash_table, 9, region::dynamic_entry(dt::hash, 0x100)}}, dynsym);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->how, symbol_count::basis::section);
    EXPECT_EQ(n->entries, 7u);
}

// The symbol table last in its segment, after every region named: only
// the references to its symbols count it.
TEST(SymbolCount, TheRelocationsReferenceIt)
{
    for (std::uint16_t machine : {std::uint16_t{62}, std::uint16_t{8}}) { // x86-64, MIPS
        SCOPED_TRACE(machine);
        crafted c(machine);
        c.entry(dt_strtab, 0x100);
        c.entry(dt_rela, 0x1000);
        c.entry(dt_relasz, 3 * 24);
        c.entry(dt_relaent, 24);
        c.entry(dt_symtab, 0x1a00);
        // Little-endian MIPS64 gives r_sym in r_info's first 4 bytes, and
        // its three types after (here R_MIPS_REL32, then R_MIPS_64): of
        // symbol 7, of 5, and of no symbol.
        const bool mips = machine == 8;
        const std::uint64_t rel32 = mips ? std::uint64_t{3} << 56 | std::uint64_t{18} << 48 : 8;
        c.rela(0x1000, 0, mips ? rel32 | 7 : std::uint64_t{7} << 32 | rel32);
        c.rela(0x1000, 1, mips ? rel32 | 5 : std::uint64_t{5} << 32 | rel32);
        c.rela(0x1000, 2, rel32);
        EXPECT_EQ(counted(count(c)), "8 relocations DT_RELA 0x1000");
    }
}

// The stretches of relocations whose pages a walk gave back.
std::vector<std::pair<const unsigned char *, std::size_t>> released;
void record_release(const unsigned char *start, std::size_t n)
{
    released.emplace_back(start, n);
}

// A walk of big relocation tables gives their pages back as it goes, one
// stretch after another from the table's start, and finds what it finds
// without doing so.
TEST(SymbolCount, TheRelocationsWalkedGiveTheirPagesBack)
{
    const std::size_t table = 0x2000, count = (std::size_t{3} << 20) / 24 + 5;
    crafted c(62, table + 24 * count);
    c.entry(dt_strtab, 0x100);
    c.entry(dt_rela, table);
    c.entry(dt_relasz, 24 * count);
    c.entry(dt_relaent, 24);
    c.entry(dt_symtab, 0x1a00);
    for (std::size_t k : {std::size_t{0}, count / 2, count - 1})
        c.rela(table, k, std::uint64_t{k + 1} << 32 | 8);
    const std::vector<unsigned char> &b = c.finish();
    elf_file kept(b.data(), b.size()); // no pages to give back
    released.clear();
    const relocation_symbols all = read_relocation_symbols(kept, dynamic_segment(kept));
    EXPECT_TRUE(released.empty());
    elf_file given_back(b.data(), b.size());
    given_back.release_pages_with(record_release);
    released.clear();
    const relocation_symbols walked =
        read_relocation_symbols(given_back, dynamic_segment(given_back));
    EXPECT_EQ(walked.referenced, all.referenced);
    ASSERT_TRUE(walked.highest);
    EXPECT_EQ(walked.highest->index, count);
    ASSERT_FALSE(released.empty());
    const unsigned char *next = b.data() + table;
    for (const auto &[start, n] : released) {
        EXPECT_EQ(start, next);
        EXPECT_GT(n, 0u);
        next = start + n;
    }
    EXPECT_LE(next, b.data() + table + 24 * count);
}

TEST(SymbolCount, RelocationsSmallerThanARelocationAreRefused)
{
    crafted c;
    c.entry(dt_rela, 0x1000);
    c.entry(dt_relasz, 48);
    c.entry(dt_relaent, 16);
    c.entry(dt_symtab, 0x1a00);
    try {
        count(c);
        ADD_FAILURE() << "no error";
    } catch (const elf_error &e) {
        ASSERT_EQ(e.parts().size(), 1u);
        EXPECT_EQ(e.parts()[0].text, "DT_RELAENT 16 is below the size of a relocation, 24");
    }
}

// DT_VERSYM bounded by the region after it: its last symbol with a version
// ends the table, the zeros of its padding do not.
TEST(SymbolCount, TheVersionsGiveIt)
{
    crafted c;
    c.entry(dt_versym, 0x1000);
    c.entry(dt_verneed, 0x1040);
    c.entry(dt_symtab, 0x1a00);
    for (std::uint64_t i = 1; i < 12; ++i)
        c.put(0x1000 + 2 * i, 2, i % 3 == 0 ? 2 : 1);
    EXPECT_EQ(counted(count(c)), "12 versions DT_VERSYM 0x1000");
}

// On MIPS the dynamic segment counts the symbols itself, as the loader reads
// them, whatever a section says.
TEST(SymbolCount, DtMipsSymtabnoCountsThemOnMips)
{
    crafted c(8);
    c.entry(dt_symtab, 0x200);
    c.entry(dt_strtab, 0x200 + 10 * 24);
    c.entry(0x70000011, 9); // DT_MIPS_SYMTABNO
    section dynsym{3, 0, sht_dynsym, shf_alloc, 4, 1, 0x200, 7 * 24, 24, 0, 0x200};
    EXPECT_EQ(counted(count(c, {}, dynsym)), "9 dynamic_count DT_MIPS_SYMTABNO 0x9");
    crafted x86; // where the tag means another processor's
    x86.entry(dt_symtab, 0x200);
    x86.entry(dt_strtab, 0x200 + 10 * 24);
    x86.entry(0x70000011, 9);
    EXPECT_EQ(counted(count(x86)), "10 next_region DT_STRTAB 0x2f0");
}

TEST(SymbolCount, NothingCountsIt)
{
    crafted c;
    c.entry(dt_strtab, 0x100);
    c.entry(dt_symtab, 0x1a00);
    EXPECT_EQ(counted(count(c)), "none");
    crafted h; // with DT_HASH before the symbols, and the table's count
    h.entry(dt_hash, 0x100);
    h.entry(dt_symtab, 0x1a00);
    EXPECT_EQ(counted(count(h, {{symbol_count::basis::hash_table, 4,
                                 region::dynamic_entry(dt::hash, 0x100)}})),
              "4 hash_table DT_HASH 0x100");
}

} // namespace
