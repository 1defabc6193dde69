// SPDX-License-Identifier: MIT
// The ELF view (elf_file) on files written in memory in each class and byte
// order: the header, the sections and segments with their extended
// numbering, the SysV word size each machine has, and every refusal.
#include "elf_file.hpp"
#include "elf_writer.hpp"
#include "error_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace elfhash_test;
using elfhash::cli::elf_file;
using elfhash::cli::extent;
using elfhash::cli::magic;
using elfhash::cli::region;
using elfhash::cli::section;
using elfhash::cli::segment;

// The tests build files with elf_writer, often overwrite single header fields, and check what
// elf_file reports. Faults are handled in two ways: a bad ELF header or program header table makes
// the constructor throw, which refusal catches as text, while an unreadable section header table
// leaves a usable file with no sections and a reason, which section_fault returns. Bad section
// contents, links and names come to light only when contents, linked or name_of is called.
// small_file is the sound file that most of the damaged ones are copied from.
const encoding encodings[] = {{false, false}, {false, true}, {true, false}, {true, true}};

std::string name(const encoding &e)
{
    return std::string(e.is64 ? "ELF64" : "ELF32") + (e.big ? " big-endian" : " little-endian");
}

// Why the file's section headers cannot be read, or "none".
std::string section_fault(const bytes &b)
{
    // Not wrapped in error_of: a file that is refused outright throws out of this helper and fails
    // the test, so a returned text also proves that the file opened.
    elf_file f(b.data(), b.size());
    if (!f.section_headers_fault())
        return "none";
    // A fault and readable sections exclude each other; callers that loop over section_count then
    // simply see none.
    EXPECT_EQ(f.section_count(), 0u);
    return text_of(*f.section_headers_fault());
}

std::string refusal(const bytes &b)
{
    return error_of([&] { elf_file f(b.data(), b.size()); });
}

// A file of two sections and two segments.
struct small_file {
    // The indices and the offset come from the writer, so the tests need not assume its layout.
    bytes b;
    std::size_t text, dynsym;
    std::uint64_t text_offset;

    small_file(const encoding &e, std::uint16_t machine = em_ppc)
    {
        elf_writer w(e, machine);
        bytes words;
        // Values of 8, 2, 4 and 1 bytes, at 0, 8, 10 and 14 in .text. No two bytes within a value
        // are equal, so a wrong byte order shows.
        e.append(words, 0x0102030405060708, 8);
        e.append(words, 0xa1b2, 2);
        e.append(words, 0xc3d4e5f6, 4);
        words.push_back(0x99);
        text = w.add_section({".text", 1, 0, 0, 0x4000, 0, words, {}, {}});
        // Link, info, address and entry size all differ, so fields read from each other's place
        // would be noticed. The contents are two zeroed symbols: 48 bytes in ELF64, 32 in ELF32.
        dynsym = w.add_section({".dynsym", sht_dynsym, 1, 7, 0x5000, e.is64 ? 24u : 16u,
                                bytes(e.is64 ? 48 : 32, 0), {}, {}});
        text_offset = w.offset_of(text);
        w.add_segment({pt_load, 0, 0x10000, 0x123});
        w.add_segment({pt_dynamic, 0x40, 0x10040, 0x20});
        b = w.finish();
    }
};

TEST(ElfFile, ReadsEachClassAndByteOrder)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        small_file s(e);
        elf_file f(s.b.data(), s.b.size());
        EXPECT_EQ(f.is64(), e.is64);
        EXPECT_EQ(f.big_endian(), e.big);
        EXPECT_EQ(f.machine(), em_ppc);
        EXPECT_EQ(f.size(), s.b.size());
        // An assertion that ends the test, because the section_at calls below rely on these
        // indices.
        ASSERT_EQ(f.section_count(), 4u); // the null section, .text, .dynsym, .shstrtab
        section d = f.section_at(s.dynsym);
        EXPECT_EQ(d.index, s.dynsym);
        EXPECT_EQ(d.type, sht_dynsym);
        EXPECT_EQ(d.link, 1u);
        EXPECT_EQ(d.info, 7u);
        EXPECT_EQ(d.address, 0x5000u);
        EXPECT_EQ(d.entsize, e.is64 ? 24u : 16u);
        EXPECT_EQ(d.size, e.is64 ? 48u : 32u);
        EXPECT_EQ(f.name_of(d), ".dynsym");
        EXPECT_EQ(f.name_of(f.section_at(3)), ".shstrtab");
        EXPECT_EQ(f.name_of(f.section_at(0)), "");

        section t = f.section_at(s.text);
        EXPECT_EQ(t.offset, s.text_offset);
        // The pointer goes into the caller's buffer, not to a copy, so the buffer must stay alive
        // and unmoved while the elf_file or its pointers are in use.
        EXPECT_EQ(f.contents(t), s.b.data() + s.text_offset);
        // Each width in the file's byte order.
        EXPECT_EQ(f.read(t.offset, 8), 0x0102030405060708u);
        EXPECT_EQ(f.read(t.offset + 8, 2), 0xa1b2u);
        // This 4-byte read at 10 and the 8-byte read at 0 cannot both be naturally aligned in the
        // file, so read has to work at unaligned offsets.
        EXPECT_EQ(f.read(t.offset + 10, 4), 0xc3d4e5f6u);
        EXPECT_EQ(f.read(t.offset + 14, 1), 0x99u);
        // Four bytes from the start of the 8-byte value: its upper half in a big-endian file, its
        // lower half in a little-endian one.
        EXPECT_EQ(f.read(t.offset, 4), e.big ? 0x01020304u : 0x05060708u);

        ASSERT_EQ(f.segment_count(), 2u);
        segment load = f.segment_at(0), dynamic = f.segment_at(1);
        EXPECT_EQ(load.type, pt_load);
        EXPECT_EQ(load.offset, 0u);
        EXPECT_EQ(load.address, 0x10000u);
        EXPECT_EQ(load.size, 0x123u);
        EXPECT_EQ(dynamic.index, 1u);
        EXPECT_EQ(dynamic.type, pt_dynamic);
        EXPECT_EQ(dynamic.offset, 0x40u);
        EXPECT_EQ(dynamic.address, 0x10040u);
        EXPECT_EQ(dynamic.size, 0x20u);
    }
}

// The size depends on machine and class together: em_s390 has 8-byte words in ELF64 and 4-byte
// words in ELF32, while other 64-bit machines keep 4.
TEST(ElfFile, SysvWordsAreEightBytesOnS390xAndAlphaOnly)
{
    struct {
        std::uint16_t machine;
        bool is64;
        std::size_t word;
    } cases[] = {
        {em_s390, true, 8},    {em_s390, false, 4}, {em_alpha, true, 8}, {em_alpha_linux, true, 8},
        {em_x86_64, true, 4},  {em_sparcv9, true, 4}, {em_386, false, 4}, {em_ppc, false, 4},
    };
    for (const auto &c : cases) {
        // Big-endian for every machine, so byte order plays no part in the differences between the
        // cases.
        small_file s({c.is64, true}, c.machine);
        elf_file f(s.b.data(), s.b.size());
        EXPECT_EQ(f.sysv_word_size(), c.word)
            << "machine " << c.machine << (c.is64 ? ", ELF64" : ", ELF32");
    }
}

TEST(ElfFile, ExtendedNumberingCountsInSectionZero)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        elf_writer w(e);
        w.add_section({".a", 1, 0, 0, 0, 0, bytes(4, 1), {}, {}});
        w.add_section({".b", 1, 0, 0, 0, 0, bytes(4, 2), {}, {}});
        // The addresses are 0, 0x1000 and 0x2000, so the last segment can be told from the others
        // when it is read back.
        for (int i = 0; i < 3; ++i)
            w.add_segment({pt_load, 0, 0x1000u * static_cast<unsigned>(i), 0x10});
        // The writer then leaves the header's own counts unusable and puts the real ones in
        // section 0, as ELF does for counts too large for the 16-bit fields.
        w.extended_sections = true;
        w.extended_segments = true;
        bytes b = w.finish();
        // The header itself counts nothing.
        ASSERT_EQ(b[e_shnum_at(e)] | b[e_shnum_at(e) + 1], 0);
        elf_file f(b.data(), b.size());
        // The null section, .a, .b and the .shstrtab that finish adds.
        EXPECT_EQ(f.section_count(), 4u);
        EXPECT_EQ(f.name_of(f.section_at(2)), ".b"); // e_shstrndx is section 0's sh_link
        ASSERT_EQ(f.segment_count(), 3u);            // e_phnum is section 0's sh_info
        EXPECT_EQ(f.segment_at(2).address, 0x2000u);
    }
}

TEST(ElfFile, NoSectionHeadersOrProgramHeaders)
{
    elf_writer w({true, false});
    w.no_section_headers = true;
    bytes b = w.finish();
    elf_file f(b.data(), b.size());
    // Having neither table is valid: both counts are 0 and nothing is thrown.
    EXPECT_EQ(f.section_count(), 0u);
    EXPECT_EQ(f.segment_count(), 0u);
}

TEST(ElfFile, MagicNumber)
{
    auto of = [](std::string s) {
        return elfhash::cli::magic_of(reinterpret_cast<const unsigned char *>(s.data()), s.size());
    };
    // The literal is split because a hex escape takes as many hex digits as follow, and E is one:
    // written together, the escape would swallow it.
    EXPECT_EQ(of("\x7f" "ELF\x02"), magic::elf);
    EXPECT_EQ(of("\x7f" "ELF"), magic::elf);
    // A start of the magic number that ends too early is told apart from other data, so that a cut
    // ELF file can be reported as such.
    EXPECT_EQ(of("\x7f" "EL"), magic::truncated);
    EXPECT_EQ(of("\x7f"), magic::truncated);
    // Empty input matches no byte of the magic number and counts as not ELF, not as truncated.
    EXPECT_EQ(of(""), magic::not_elf);
    EXPECT_EQ(of("\x7f" "ELG"), magic::not_elf);
    EXPECT_EQ(of("!<arch>\n"), magic::not_elf);
    EXPECT_EQ(of("\x7f" "E"), magic::truncated);
    EXPECT_EQ(of("E"), magic::not_elf);
}

TEST(ElfFile, RefusesWhatIsNotAWholeElfHeader)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        const bytes whole = small_file(e).b;
        const std::size_t ehdr = e.is64 ? 64 : 52;
        EXPECT_EQ(refusal({}), "not an ELF file");
        // Three bytes are right as far as they go, so the file is called truncated and not "not an
        // ELF file".
        EXPECT_EQ(refusal(bytes(whole.begin(), whole.begin() + 3)), "truncated ELF header");
        // One byte short of the 16-byte e_ident. The message gives no sizes here, unlike the one
        // for a header cut later, at 63 of 64 bytes or 51 of 52.
        EXPECT_EQ(refusal(bytes(whole.begin(), whole.begin() + 15)), "truncated ELF header");
        EXPECT_EQ(
            refusal(bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(ehdr) - 1)),
            "truncated ELF header (" + std::to_string(ehdr - 1) + " of " + std::to_string(ehdr) +
                " bytes)");
        bytes b = whole;
        b[3] = 'f';
        EXPECT_EQ(refusal(b), "not an ELF file");
        // The valid values of both bytes are 1 and 2, so 0 and 3 are the nearest wrong ones on
        // either side. Byte 4 is the class and byte 5 the byte order; the file is restored between
        // the two.
        for (unsigned char c : {static_cast<unsigned char>(0), static_cast<unsigned char>(3)}) {
            b = whole;
            b[4] = c;
            EXPECT_EQ(refusal(b), "unknown ELF class " + std::to_string(c));
            b = whole;
            b[5] = c;
            EXPECT_EQ(refusal(b), "unknown ELF byte order " + std::to_string(c));
        }
    }
}

TEST(ElfFile, RefusesHeaderTablesOutsideTheFile)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        const bytes whole = small_file(e).b;
        const std::size_t w = e.address_size(), shentsize = e.is64 ? 64 : 40,
                          phentsize = e.is64 ? 56 : 32;
        // The largest value an address-sized field can hold in this class, used to make offset
        // plus size overflow.
        const std::uint64_t size = whole.size(),
                            all_ones = e.is64 ? ~std::uint64_t{0} : 0xffffffffu;
        bytes b = whole;

        // A section header table that cannot be read is no refusal: the
        // file has no sections then, and says why.
        e.put(b, e_shentsize_at(e), shentsize - 1, 2);
        EXPECT_EQ(section_fault(b), "section header size " + std::to_string(shentsize - 1) +
                                        " is below " + std::to_string(shentsize));
        // One byte too far, and so far that the end wraps around.
        for (std::uint64_t shoff : {size - 4 * shentsize + 1, all_ones - 7}) {
            // The table has 4 entries, so the first offset ends it one byte past the file. With
            // the second, in ELF64, adding 4 * 64 = 256 wraps to 248, and a check that compared
            // only the sum with the file size would accept it.
            b = whole;
            e.put(b, e_shoff_at(e), shoff, w);
            EXPECT_EQ(section_fault(b), "the section header table (offset " + hex(shoff) +
                                            ", 4 entries) is outside the file (" +
                                            std::to_string(size) + " bytes)");
        }
        // The table must end inside the file: its last byte at the end is fine.
        b = whole;
        e.put(b, e_shoff_at(e), size - 4 * shentsize, w);
        EXPECT_EQ(refusal(b), "no error");
        EXPECT_EQ(section_fault(b), "none");
        // With extended numbering, section 0 itself must be there.
        b = whole;
        // A count of 0 with a nonzero offset means that the count is in section 0. Only one header
        // is needed at this point, and the offset puts its last byte one past the end; the message
        // has no entry count because none is known.
        e.put(b, e_shnum_at(e), 0, 2);
        e.put(b, e_shoff_at(e), size - shentsize + 1, w);
        EXPECT_EQ(section_fault(b), "the section header table (offset " +
                                        hex(size - shentsize + 1) + ") is outside the file (" +
                                        std::to_string(size) + " bytes)");
        // And PN_XNUM then has no count.
        e.put(b, e_phnum_at(e), 0xffff, 2);
        EXPECT_EQ(refusal(b), "e_phnum is PN_XNUM, but there is no section 0 to give the count");
        // PN_XNUM, and no section 0 to count the segments.
        b = whole;
        // An offset of 0 means that there is no section header table, which leads to the same
        // refusal as an unreadable one.
        e.put(b, e_shoff_at(e), 0, w);
        e.put(b, e_phnum_at(e), 0xffff, 2);
        EXPECT_EQ(refusal(b), "e_phnum is PN_XNUM, but there is no section 0 to give the count");

        b = whole;
        // Unlike a short section header size, this is a refusal: program headers are what a loader
        // works from.
        e.put(b, e_phentsize_at(e), phentsize - 1, 2);
        EXPECT_EQ(refusal(b), "program header size " + std::to_string(phentsize - 1) +
                                  " is below " + std::to_string(phentsize));
        for (std::uint64_t phoff : {size - 2 * phentsize + 1, all_ones - 7}) {
            b = whole;
            e.put(b, e_phoff_at(e), phoff, w);
            EXPECT_EQ(refusal(b), "the file is truncated at " + std::to_string(size) + " bytes (" +
                                      hex(size) +
                                      "): the loader would read the program header table (offset " +
                                      hex(phoff) + ", 2 entries of " + std::to_string(phentsize) +
                                      " bytes) past its end");
        }
        // No table at offset 0, nor of 0 entries, whatever the other field.
        b = whole;
        // The count is still 2 here, but offset 0 alone means no table.
        e.put(b, e_phoff_at(e), 0, w);
        EXPECT_EQ(elf_file(b.data(), b.size()).segment_count(), 0u);
        b = whole;
        e.put(b, e_phnum_at(e), 0, 2);
        // With no entries the offset is not checked against the file, so even the largest value is
        // accepted.
        e.put(b, e_phoff_at(e), all_ones, w);
        EXPECT_EQ(elf_file(b.data(), b.size()).segment_count(), 0u);
    }
}

// Opening the file does not check where sections lie; contents does, for the section it is asked
// for. One bad section therefore leaves the others readable.
TEST(ElfFile, ContentsMustBeInTheFile)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        elf_writer w(e);
        const std::uint64_t all_ones = e.is64 ? ~std::uint64_t{0} : 0xffffffffu;
        w.add_section({".bss", sht_nobits, 0, 0, 0, 0, {}, {}, 64});
        // The writer takes a stated offset and size in place of the real ones: one byte at
        // 0x100000, far past the end of this file.
        w.add_section({".late", 1, 0, 0, 0, 0, {}, std::uint64_t{1} << 20, 1});
        // Starts inside the file with the largest size. In ELF64, offset + size wraps to offset -
        // 1, which looks like an end within the file.
        w.add_section({".huge", 1, 0, 0, 0, 0, bytes(8, 0), {}, all_ones});
        w.add_section({".edge", 1, 0, 0, 0, 0, bytes(8, 0), {}, {}});
        bytes b = w.finish();
        elf_file f(b.data(), b.size());
        EXPECT_EQ(error_of([&] { f.contents(f.section_at(1)); }),
                  "[section 1] has no contents in the file");
        EXPECT_EQ(error_of([&] { f.contents(f.section_at(2)); }),
                  "[section 2] (offset 0x100000, size 1) is outside the file");
        section huge = f.section_at(3);
        EXPECT_EQ(error_of([&] { f.contents(huge); }),
                  "[section 3] (offset " + hex(huge.offset) + ", size " +
                      std::to_string(all_ones) + ") is outside the file");
        section edge = f.section_at(4);
        EXPECT_EQ(error_of([&] { f.contents(edge); }), "no error");

        // An empty range at the very end is allowed. The pointer is then one past the last byte
        // and must not be read through.
        extent at_end{b.size(), 0, 0, 0, region::segment(7)};
        EXPECT_EQ(f.contents(at_end), b.data() + b.size());
        // Two bytes are left and three are asked for, so the range is one byte too long.
        extent past{b.size() - 2, 3, 0, 0, region::segment(7)};
        EXPECT_EQ(error_of([&] { f.contents(past); }),
                  "[segment 7] (offset " + hex(b.size() - 2) + ", size 3) is outside the file");
    }
}

TEST(ElfFile, LinksMustNameASection)
{
    elf_writer w({false, true});
    w.add_section({".dynsym", sht_dynsym, 0, 0, 0, 16, bytes(16, 0), {}, {}});
    // Section 9 does not exist: the file has sections 0 to 4.
    w.add_section({".hash", sht_hash, 9, 0, 0, 4, bytes(8, 0), {}, {}});
    w.add_section({".gnu.hash", sht_gnu_hash, 1, 0, 0, 0, bytes(16, 0), {}, {}});
    bytes b = w.finish(); // and .shstrtab, section 4
    elf_file f(b.data(), b.size());
    // Section 0 is in the table, but a link of 0 means no link in ELF, so it is refused like a
    // number out of range. The second argument only supplies the noun for the message.
    EXPECT_EQ(error_of([&] { f.linked(f.section_at(1), "string table"); }),
              "[section 1] links to string table 0, which does not exist");
    EXPECT_EQ(error_of([&] { f.linked(f.section_at(2), "symbol table"); }),
              "[section 2] links to symbol table 9, which does not exist");
    EXPECT_EQ(f.linked(f.section_at(3), "symbol table").index, 1u);
    EXPECT_EQ(error_of([&] {
                  // The change is made to a local section, and linked goes by the link in the
                  // section it is given, not by the file's header.
                  section s = f.section_at(3);
                  s.link = 5; // one past the last
                  f.linked(s, "symbol table");
              }),
              "[section 3] links to symbol table 5, which does not exist");
}

TEST(ElfFile, SectionNamesAreCutOrEmptyWhenTheyCannotBeRead)
{
    elf_writer w({true, false});
    // Names are cut at 256 characters, so this one of 300 comes back shorter; the cut is not an
    // error.
    w.add_section({std::string(300, 'n'), 1, 0, 0, 0, 0, {}, {}, {}});
    w.add_section({".x", 1, 0, 0, 0, 0, {}, {}, {}});
    bytes b = w.finish();
    elf_file f(b.data(), b.size());
    EXPECT_EQ(f.name_of(f.section_at(1)), std::string(256, 'n'));
    EXPECT_EQ(f.name_of(f.section_at(2)), ".x");
    section beyond = f.section_at(2);
    // The name field is an offset into the name table, and this one lies far beyond it. The result
    // is an empty name and no exception.
    beyond.name = 100000;
    EXPECT_EQ(f.name_of(beyond), "");

    // No name table, or one that cannot be read.
    elf_writer unnamed({true, false});
    // Without a name table the sections can still be read; they only have no names.
    unnamed.section_names = false;
    unnamed.add_section({".x", 1, 0, 0, 0, 0, {}, {}, {}});
    bytes u = unnamed.finish();
    elf_file g(u.data(), u.size());
    EXPECT_EQ(g.name_of(g.section_at(1)), "");
    // Two ways to spoil .shstrtab, which is section 3 here: as sht_nobits it has no bytes in the
    // file, and as sht_strtab it keeps its type but gets a size that is too large.
    for (std::uint32_t type : {sht_nobits, sht_strtab}) {
        bytes c = b;
        elf_file h(c.data(), c.size());
        // The first elf_file serves only to find where the name table's header lies. In an ELF64
        // section header, the type is 4 bytes at 4 and the size 8 bytes at 32.
        section names = h.section_at(3);
        encoding e{true, false};
        if (type == sht_nobits)
            e.put(c, names.header_offset + 4, sht_nobits, 4);
        else
            e.put(c, names.header_offset + 32, c.size(), 8); // sh_size past the file's end
        // Opened after the change, so that it works from the altered header. The file must still
        // open, with only its names lost.
        elf_file k(c.data(), c.size());
        EXPECT_EQ(k.name_of(k.section_at(2)), "") << type;
    }
}

} // namespace
