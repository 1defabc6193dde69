// SPDX-License-Identifier: MIT
#include "dynamic_segment.hpp"

namespace elfcheck {

namespace {

// Reads the dynamic array of an ELF file and turns the addresses it gives into ranges of the file.
// The constructor picks the one PT_DYNAMIC segment, maps it by address and records the value of
// each tag in the table below, up to DT_NULL. Both mapping functions go through load_of, which
// chooses the PT_LOAD that holds an address. They need only the program headers, which is why the
// constructor can call map before it has recorded an entry.
struct tag_info {
    dt tag;
    std::uint64_t number;
    const char *name;
};
// Rows stand in the order of the dt enumerators: dt_name indexes the table by enumerator value, so
// a row out of place would put the wrong name in messages.
constexpr tag_info tags[] = {
    {dt::hash, 4, "DT_HASH"},
    {dt::strtab, 5, "DT_STRTAB"},
    {dt::symtab, 6, "DT_SYMTAB"},
    {dt::strsz, 10, "DT_STRSZ"},
    {dt::syment, 11, "DT_SYMENT"},
    {dt::gnu_hash, 0x6ffffef5, "DT_GNU_HASH"},
    {dt::versym, 0x6ffffff0, "DT_VERSYM"},
    {dt::verdef, 0x6ffffffc, "DT_VERDEF"},
    {dt::verdefnum, 0x6ffffffd, "DT_VERDEFNUM"},
    {dt::verneed, 0x6ffffffe, "DT_VERNEED"},
    {dt::verneednum, 0x6fffffff, "DT_VERNEEDNUM"},
};
constexpr std::uint64_t dt_null = 0;

std::string segment_label(const segment &s)
{
    return "segment " + str(s.index);
}

} // namespace

const char *dt_name(dt tag)
{
    return tags[static_cast<std::size_t>(tag)].name;
}

dynamic_segment::dynamic_segment(const elf_file &file) : file_(file)
{
    const layout &f = file.fields();
    segment dynamic{};
    for (std::size_t i = 0; i < file.segment_count(); ++i) {
        segment s = file.segment_at(i);
        if (s.type != pt_dynamic)
            continue;
        // Tested before dynamic is overwritten, so that the message can name both segments.
        if (present_)
            throw elf_error("more than one dynamic segment (" + segment_label(dynamic) + " and " +
                            segment_label(s) + ")");
        dynamic = s;
        present_ = true;
    }
    if (!present_)
        return;
    // The loader finds the array at its address, in the PT_LOAD that maps it.
    extent array = map(dynamic.address, dynamic.size,
                       "the dynamic segment (" + segment_label(dynamic) + " at " +
                           hex_address(dynamic.address) + ")");
    const unsigned char *p = file.contents(array);
    const std::size_t w = f.addr_size;
    bool ended = false;
    // The division drops a partial entry at the end: with 16-byte entries, 40 bytes hold two.
    for (std::uint64_t k = 0; k < array.size / f.dyn_size && !ended; ++k) {
        const unsigned char *e = p + k * f.dyn_size;
        std::uint64_t number = file.read(e, w);
        ended = number == dt_null;
        for (const tag_info &t : tags) {
            if (t.number != number)
                continue;
            std::size_t i = static_cast<std::size_t>(t.tag);
            // Only tags with a row in the table must be unique. Others match no row and may
            // repeat, as DT_NEEDED does.
            if (given_[i])
                throw elf_error(std::string(t.name) + " is given twice in the dynamic segment");
            given_[i] = true;
            values_[i] = file.read(e + w, w);
        }
    }
    if (!ended)
        throw elf_error("the dynamic segment (" + segment_label(dynamic) + ") has no DT_NULL");
    if (has(dt::syment) && value(dt::syment) != f.sym_size)
        throw elf_error("DT_SYMENT " + str(value(dt::syment)) + " is not the symbol size " +
                        str(f.sym_size) + " of " + (file.is64() ? "64" : "32") + "-bit files");
}

segment dynamic_segment::load_of(std::uint64_t address, const std::string &what) const
{
    for (std::size_t i = 0; i < file_.segment_count(); ++i) {
        segment s = file_.segment_at(i);
        // Testing address < s.address first keeps the subtraction from wrapping, and comparing the
        // difference avoids a sum that could overflow. For 0x200 bytes at 0x1000, 0x11ff is inside
        // and 0x1200 is not.
        if (s.type != pt_load || address < s.address || address - s.address >= s.size)
            continue;
        if (!inside(s.offset, s.size, file_.size()))
            throw elf_error(segment_label(s) + " (offset " + str(s.offset) + ", size " +
                            str(s.size) + "), which holds " + what + ", is outside the file");
        return s;
    }
    throw elf_error(what + " is outside the file bytes of every PT_LOAD segment");
}

extent dynamic_segment::map(std::uint64_t address, std::uint64_t size,
                            const std::string &what) const
{
    segment s = load_of(address, what);
    std::uint64_t start = address - s.address;
    // load_of returns only a segment with start below s.size, so this cannot wrap. With s.size
    // 0x200 and start 0x180, at most 0x80 bytes fit.
    if (size > s.size - start)
        throw elf_error(what + " (" + str(size) + " bytes) runs past the end of the file bytes of " +
                        segment_label(s));
    return extent{s.offset + start, size, 0, address, what};
}

extent dynamic_segment::map_rest(std::uint64_t address, const std::string &what) const
{
    segment s = load_of(address, what);
    std::uint64_t start = address - s.address;
    // At least one byte long, since start is below s.size.
    return extent{s.offset + start, s.size - start, 0, address, what};
}

std::string dynamic_segment::label(dt tag) const
{
    return std::string(dt_name(tag)) + " at " + hex_address(value(tag));
}

} // namespace elfcheck
