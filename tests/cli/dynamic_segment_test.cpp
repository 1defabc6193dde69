// SPDX-License-Identifier: MIT
// The dynamic segment as a loader reads it, on files written in memory:
// the array found at its address through the PT_LOAD segments (not at its
// p_offset, which loaders ignore), the entries up to DT_NULL, and the bytes
// of an address mapped as the loader maps them.
#include "dynamic_segment.hpp"
#include "elf_file.hpp"
#include "elf_writer.hpp"
#include "error_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace elfhash_test;
using elfhash::cli::dt;
using elfhash::cli::dynamic_segment;
using elfhash::cli::elf_file;
using elfhash::cli::extent;
using elfhash::cli::region;

// The tests write small ELF files in memory, open them with elf_file, build a dynamic_segment on
// top and compare its answers, or the text of its errors, with what was written. dynamic_file lays
// out the usual file and keeps the offsets and addresses the expectations are computed from;
// refusal turns a failed construction into a string. The byte buffer has to outlive both readers,
// since elf_file is given only a pointer and a size. Most tests loop over these four encodings, so
// that entry width and byte order are covered together.
const encoding encodings[] = {{false, false}, {false, true}, {true, false}, {true, true}};

std::string name(const encoding &e)
{
    return std::string(e.is64 ? "ELF64" : "ELF32") + (e.big ? " big-endian" : " little-endian");
}

using entries = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
// Used below only for an entry placed after DT_NULL, where it must not be found.
constexpr std::uint64_t dt_versym = 0x6ffffff0;

// Two PT_LOAD segments, each mapping its own part of the file at its own
// distance from its offset, and a PT_DYNAMIC at the address of the array
// in the second: a reader that took the first segment's distance, or
// p_offset, would read other bytes.
struct dynamic_file {
    // The two addresses are far apart and unrelated to file offsets, so an address taken for an
    // offset, or mapped through the wrong segment, cannot give the right bytes by chance.
    static constexpr std::uint64_t first = 0x400000, second = 0x7f0000;
    bytes b;
    std::uint64_t second_offset = 0, second_size = 0, array_address = 0;

    // A dynamic_size of 0 stands for the true size of the array; another value makes PT_DYNAMIC
    // claim more or less than was written. Segments in more come after the three built here, so
    // the first of them is segment 3.
    dynamic_file(const encoding &e, const entries &array, std::uint64_t dynamic_size = 0,
                 std::vector<segment_def> more = {}, std::uint16_t machine = em_x86_64)
    {
        elf_writer w(e, machine);
        bytes payload(0x100, 0x11);
        std::uint64_t payload_at = w.place(payload);
        bytes dyn;
        // Tag and value are both written at the address width of the encoding, so an entry takes
        // 16 bytes in ELF64 and 8 in ELF32.
        for (const auto &[tag, value] : array) {
            e.append_address(dyn, tag);
            e.append_address(dyn, value);
        }
        // Filler behind the array, inside the second segment. An array that lacks DT_NULL is
        // followed by these nonzero bytes, not by zeros that would read as an end.
        bytes rest(0x80, 0x22);
        second_offset = w.place(payload); // the second segment starts with these bytes
        std::uint64_t dyn_at = w.place(dyn);
        w.place(rest);
        // Measured from the offsets place returned, so a gap between payload and array is counted.
        // With no gaps and three ELF64 entries it is 0x100 + 0x30 + 0x80 = 0x1b0, and the array's
        // address is 0x7f0100.
        second_size = dyn_at + dyn.size() + rest.size() - second_offset;
        array_address = second + (dyn_at - second_offset);
        w.add_segment({pt_load, payload_at, first, payload.size()});
        w.add_segment({pt_load, second_offset, second, second_size});
        // The p_offset of 0 points at the ELF header, so a reader that trusted it would take
        // header bytes for entries.
        w.add_segment({pt_dynamic, 0, array_address, dynamic_size ? dynamic_size : dyn.size()});
        for (const segment_def &s : more)
            w.add_segment(s);
        b = w.finish();
    }
};

std::string refusal(const dynamic_file &d)
{
    // Both constructors run inside the lambda, so an error from either is returned as text; the
    // result is "no error" when neither throws.
    return error_of([&] {
        elf_file f(d.b.data(), d.b.size());
        dynamic_segment s(f);
    });
}

TEST(DynamicSegment, EntriesAtTheArraysAddressThroughItsLoadSegment)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        const std::uint64_t syment = e.is64 ? 24 : 16;
        // The second DT_SYMTAB would be refused as a duplicate if it were read, so this file also
        // fails to open when the reader goes past DT_NULL.
        dynamic_file d(e, {{dt_hash, 0x7f0010},
                           {1, 77} /* DT_NEEDED, not read */,
                           {dt_strtab, 0x400020},
                           {dt_symtab, 0x400040},
                           {dt_strsz, 123},
                           {dt_syment, syment},
                           {dt_gnu_hash, 0x7f0008},
                           {dt_debug, 0},
                           {dt_null, 0},
                           // After DT_NULL the array is over, whatever follows.
                           {dt_symtab, 0x999},
                           {dt_versym, 0x1234}});
        elf_file f(d.b.data(), d.b.size());
        dynamic_segment s(f);
        EXPECT_TRUE(s.present());
        EXPECT_TRUE(s.has(dt::hash));
        EXPECT_EQ(s.value(dt::hash), 0x7f0010u);
        EXPECT_EQ(s.value(dt::strtab), 0x400020u);
        EXPECT_EQ(s.value(dt::symtab), 0x400040u);
        EXPECT_EQ(s.value(dt::strsz), 123u);
        EXPECT_EQ(s.value(dt::syment), syment);
        EXPECT_EQ(s.value(dt::gnu_hash), 0x7f0008u);
        // DT_VERSYM is in the file, but only behind DT_NULL; the two tags below are nowhere in it.
        EXPECT_FALSE(s.has(dt::versym));
        EXPECT_FALSE(s.has(dt::verdef));
        EXPECT_FALSE(s.has(dt::verneed));
    }
}

TEST(DynamicSegment, MapsAddressesAsTheLoaderDoes)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        dynamic_file d(e, {{dt_hash, dynamic_file::second + 0x10},
                           {dt_gnu_hash, dynamic_file::first + 0x20},
                           {dt_null, 0}});
        elf_file f(d.b.data(), d.b.size());
        dynamic_segment s(f);
        // Only a label for the error messages: the file has three segments, and no segment 9 is
        // looked up.
        const region here = region::segment(9);
        // The offset is the address less the segment's address plus the segment's offset: 0x7f0010
        // - 0x7f0000 = 0x10 into the second segment. The extent keeps the address and the label
        // too.
        extent x = s.map(dynamic_file::second + 0x10, 8, here);
        EXPECT_EQ(x.offset, d.second_offset + 0x10);
        EXPECT_EQ(x.size, 8u);
        EXPECT_EQ(x.address, dynamic_file::second + 0x10);
        EXPECT_EQ(x.where.what, region::kind::segment);
        // The first segment's bytes by its own distance.
        EXPECT_EQ(s.map(dynamic_file::first + 0x20, 4, here).offset, f.segment_at(0).offset + 0x20);
        // To the last byte of a segment, and no further.
        const std::uint64_t end = dynamic_file::second + d.second_size;
        EXPECT_EQ(s.map(end - 1, 1, here).offset, d.second_offset + d.second_size - 1);
        // The start decides which error is given. At end - 1 the range begins in segment 1 and
        // leaves it after one byte, so that segment is named; at end it begins in none.
        EXPECT_EQ(error_of([&] { s.map(end - 1, 2, here); }),
                  "[segment 9] (2 bytes) runs past the end of the file bytes of [segment 1]");
        EXPECT_EQ(error_of([&] { s.map(end, 1, here); }),
                  "[segment 9] is outside the file bytes of every PT_LOAD segment");
        EXPECT_EQ(error_of([&] { s.map(dynamic_file::first - 1, 1, here); }),
                  "[segment 9] is outside the file bytes of every PT_LOAD segment");
        // All a table of unstated size can reach.
        extent rest = s.map_rest(dynamic_file::second + 0x10, here);
        EXPECT_EQ(rest.offset, d.second_offset + 0x10);
        EXPECT_EQ(rest.size, d.second_size - 0x10);
        // At least one byte must remain: the last address gives size 1, and end itself is an
        // error, not an empty extent.
        EXPECT_EQ(s.map_rest(end - 1, here).size, 1u);
        EXPECT_EQ(error_of([&] { s.map_rest(end, here); }),
                  "[segment 9] is outside the file bytes of every PT_LOAD segment");
        // By tag: the entry names the place.
        extent hash = s.map(dt::hash, 16);
        EXPECT_EQ(hash.offset, d.second_offset + 0x10);
        EXPECT_EQ(hash.where.what, region::kind::dynamic_entry);
        EXPECT_EQ(hash.where.tag, dt::hash);
        EXPECT_EQ(hash.where.address, dynamic_file::second + 0x10);
        // The entry lies 0x20 into a segment of 0x100 bytes, so 0x100 more would end at 0x120.
        // What is left is 0x100 - 0x20 = 0xe0 bytes, which map_rest gives below.
        EXPECT_EQ(error_of([&] { s.map(dt::gnu_hash, 0x100); }),
                  "[DT_GNU_HASH at " + hex(dynamic_file::first + 0x20) +
                      "] (256 bytes) runs past the end of the file bytes of [segment 0]");
        EXPECT_EQ(s.map_rest(dt::gnu_hash).size, 0x100u - 0x20);
    }
}

// Tags in the processor range have a meaning per machine, so the same number in a file for another
// machine must count as absent and not as an error.
TEST(DynamicSegment, ProcessorTagsAreReadInFilesOfTheirMachineOnly)
{
    const entries array{{dt_mips_symtabno, 307}, {dt_null, 0}};
    // The arrays are equal; the files differ only in machine, the second keeping the default
    // em_x86_64.
    dynamic_file mips({true, false}, array, 0, {}, em_mips), other({true, false}, array);
    elf_file m(mips.b.data(), mips.b.size()), x(other.b.data(), other.b.size());
    dynamic_segment on_mips(m), elsewhere(x);
    EXPECT_TRUE(on_mips.has(dt::mips_symtabno));
    EXPECT_EQ(on_mips.value(dt::mips_symtabno), 307u);
    EXPECT_FALSE(elsewhere.has(dt::mips_symtabno));
}

TEST(DynamicSegment, NoneWithoutPtDynamic)
{
    elf_writer w({true, false});
    // The 0x40 bytes are the size of an ELF64 header, so the segment lies within the file and is
    // not refused as truncated.
    w.add_segment({pt_load, 0, 0x1000, 0x40});
    bytes b = w.finish();
    elf_file f(b.data(), b.size());
    dynamic_segment s(f);
    // A file without PT_DYNAMIC opens without error; it just has no tags, so callers can ask has
    // before anything else.
    EXPECT_FALSE(s.present());
    EXPECT_FALSE(s.has(dt::hash));
    EXPECT_FALSE(s.has(dt::symtab));
}

TEST(DynamicSegment, Refusals)
{
    for (const encoding &e : encodings) {
        SCOPED_TRACE(name(e));
        const std::uint64_t syment = e.is64 ? 24 : 16;
        const std::string bits = e.is64 ? "64" : "32";
        const entries sound{{dt_symtab, 0x400040}, {dt_syment, syment}, {dt_null, 0}};
        dynamic_file ok(e, sound);
        // The unchanged array must pass first, so that the refusals below come from the change
        // each one makes.
        EXPECT_EQ(refusal(ok), "no error");

        // Both entries hold the same value, and the second is still refused: duplicates are not
        // compared.
        dynamic_file twice(
            e, {{dt_symtab, 0x400040}, {dt_strtab, 0x400000}, {dt_symtab, 0x400040}, {dt_null, 0}});
        EXPECT_EQ(refusal(twice), "DT_SYMTAB is given twice in the dynamic segment");
        dynamic_file unended(e, {{dt_symtab, 0x400040}, {dt_debug, 0}});
        EXPECT_EQ(refusal(unended), "the dynamic segment ([segment 2]) has no DT_NULL");
        // DT_NULL past the segment's size does not end it.
        const std::uint64_t entry = 2 * e.address_size();
        // The size is that of one entry, so DT_NULL is in the file but outside the segment.
        dynamic_file cut(e, {{dt_symtab, 0x400040}, {dt_null, 0}}, entry);
        EXPECT_EQ(refusal(cut), "the dynamic segment ([segment 2]) has no DT_NULL");
        // For ELF64 these are 23, 25 and 0. A zero is a wrong size like the others, not a sign
        // that the size was left out.
        for (std::uint64_t wrong : {syment - 1, syment + 1, std::uint64_t{0}}) {
            dynamic_file bad(e, {{dt_syment, wrong}, {dt_null, 0}});
            EXPECT_EQ(refusal(bad), "DT_SYMENT " + std::to_string(wrong) +
                                        " is not the symbol size " + std::to_string(syment) +
                                        " of " + bits + "-bit files");
        }

        // The array past the end of its PT_LOAD's file bytes, or outside every one.
        dynamic_file long_array(e, sound, 0x1000);
        EXPECT_EQ(refusal(long_array),
                  "[dynamic array, segment 2 at " + hex(long_array.array_address) +
                      "] (4096 bytes) runs past the end of the file bytes of [segment 1]");
        // The extra PT_DYNAMIC becomes segment 3. The message names both, so neither is quietly
        // preferred.
        dynamic_file second_dynamic(e, sound, 0, {{pt_dynamic, 0, 0x400000, 8}});
        EXPECT_EQ(refusal(second_dynamic),
                  "more than one dynamic segment ([segment 2] and [segment 3])");

        // A PT_LOAD that maps the array, but whose bytes are not all in the file.
        const std::uint64_t elsewhere = 0x10000000;
        elf_writer w(e);
        bytes dyn;
        for (std::uint64_t v : {dt_null, std::uint64_t{0}})
            e.append_address(dyn, v);
        std::uint64_t at = w.place(dyn);
        // The array itself is wholly in the file, but the segment claims 0x100000 bytes from
        // there; the refusal is for the segment, even though the entries could be read.
        w.add_segment({pt_load, at, elsewhere, 0x100000});
        w.add_segment({pt_dynamic, at, elsewhere, dyn.size()});
        bytes b = w.finish();
        EXPECT_EQ(error_of([&] {
                      elf_file f(b.data(), b.size());
                      dynamic_segment s(f);
                  }),
                  "the file is truncated at " + std::to_string(b.size()) + " bytes (" +
                      hex(b.size()) + "): the loader would map [segment 0] (PT_LOAD, offset " +
                      hex(at) + ", 1048576 bytes, to " + hex(at + 0x100000) + ") past its end");
        // No PT_LOAD maps it at all.
        elf_writer v(e);
        at = v.place(dyn);
        v.add_segment({pt_load, at, elsewhere, dyn.size()});
        // The p_offset is right here and the address is 0x1000 beyond the segment's start. The
        // refusal shows that the offset is not used as a fallback.
        v.add_segment({pt_dynamic, at, elsewhere + 0x1000, dyn.size()});
        bytes c = v.finish();
        EXPECT_EQ(error_of([&] {
                      elf_file f(c.data(), c.size());
                      dynamic_segment s(f);
                  }),
                  "[dynamic array, segment 1 at " + hex(elsewhere + 0x1000) +
                      "] is outside the file bytes of every PT_LOAD segment");
    }
}

} // namespace
