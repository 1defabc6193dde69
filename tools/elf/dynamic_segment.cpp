// SPDX-License-Identifier: MIT
#include "dynamic_segment.hpp"

namespace elfhash::cli {

namespace {

// Finds the one PT_DYNAMIC, checks that the PT_LOAD segments lie within the file, then copies the
// dynamic array's entries into members that later queries read. Addresses become file offsets
// through load_of, on which map, map_rest and next_region all rest. The constructor uses map
// itself to reach the array, so file_ must be set before its body runs. The object keeps a
// reference to the file, which must outlive it.
constexpr std::uint64_t dt_null = 0;

// A PT_LOAD whose file bytes end past the file's: the loader maps it, and
// faults on the pages past the end.
elf_error past_the_end(const elf_file &file, const segment &s)
{
    return elf_error(truncated_at(file.size()) + ": the loader would map ",
                     region::segment(s.index),
                     " (PT_LOAD, offset " + hex_address(s.offset) + ", " + str(s.size) +
                         " bytes, to " + hex_address(s.offset + s.size) + ") past its end");
}

} // namespace

dynamic_segment::dynamic_segment(const elf_file &file) : file_(file)
{
    const layout &f = file.fields();
    segment dynamic{};
    for (std::size_t i = 0; i < file.segment_count(); ++i) {
        segment s = file.segment_at(i);
        if (s.type != pt_dynamic)
            continue;
        if (present_)
            throw elf_error("more than one dynamic segment (", region::segment(dynamic.index),
                            " and ", region::segment(s.index), ")");
        dynamic = s;
        present_ = true;
    }
    // Without a dynamic segment the PT_LOAD segments are not checked here, and every tag stays
    // absent.
    if (!present_)
        return;
    for (std::size_t i = 0; i < file.segment_count(); ++i) {
        segment s = file.segment_at(i);
        if (s.type == pt_load && !inside(s.offset, s.size, file.size()))
            throw past_the_end(file, s);
    }
    // The loader finds the array at its address, in the PT_LOAD that maps it.
    array_ = region::dynamic_array(dynamic.index, dynamic.address);
    extent array = map(dynamic.address, dynamic.size, array_);
    const unsigned char *p = file.contents(array);
    const std::size_t w = f.addr_size;
    bool ended = false;
    // The division drops a partial entry at the end, so each read stays inside the mapped array.
    // Entries after DT_NULL are ignored.
    for (std::uint64_t k = 0; k < array.size / f.dyn_size && !ended; ++k) {
        const unsigned char *e = p + k * f.dyn_size;
        std::uint64_t number = file.read(e, w);
        ended = number == dt_null;
        constexpr std::uint64_t dt_needed = 1, dt_rpath = 15, dt_runpath = 29;
        if (number == dt_needed)
            needed_.push_back(file.read(e + w, w));
        else if (number == dt_rpath)
            rpath_ = file.read(e + w, w);
        else if (number == dt_runpath)
            runpath_ = file.read(e + w, w);
        for (const dt_info &t : dt_infos) {
            // Processor tags share numbers between machines, so 0x70000036 counts as DT_MIPS_XHASH
            // only in a MIPS file.
            if (t.number != number || (t.machine != 0 && t.machine != file.machine()))
                continue;
            std::size_t i = static_cast<std::size_t>(t.tag);
            // A second DT_SONAME, which is not checked, replaces the first value; a second DT_HASH
            // throws.
            if (given_[i] && t.checked)
                throw elf_error(std::string(t.name) + " is given twice in the dynamic segment");
            given_[i] = true;
            values_[i] = file.read(e + w, w);
        }
    }
    if (!ended)
        throw elf_error("the dynamic segment (", region::segment(dynamic.index),
                        ") has no DT_NULL");
    // Tested only after the loop, as the entries may come in any order; an absent DT_SYMENT is
    // accepted.
    if (has(dt::syment) && value(dt::syment) != f.sym_size)
        throw elf_error("DT_SYMENT " + str(value(dt::syment)) + " is not the symbol size " +
                        str(f.sym_size) + " of " + (file.is64() ? "64" : "32") + "-bit files");
}

segment dynamic_segment::load_of(std::uint64_t address, const region &what) const
{
    for (std::size_t i = 0; i < file_.segment_count(); ++i) {
        segment s = file_.segment_at(i);
        // The order matters: once address is known not to be below s.address, the unsigned
        // subtraction cannot wrap. Sizes here are file bytes, so an address in memory beyond them
        // matches no segment.
        if (s.type != pt_load || address < s.address || address - s.address >= s.size)
            continue;
        if (!inside(s.offset, s.size, file_.size()))
            throw past_the_end(file_, s);
        return s;
    }
    throw elf_error(what, " is outside the file bytes of every PT_LOAD segment");
}

extent dynamic_segment::map(std::uint64_t address, std::uint64_t size, const region &what) const
{
    segment s = load_of(address, what);
    std::uint64_t start = address - s.address;
    // load_of guarantees start is less than s.size, so the subtraction is sound even for a huge
    // size. With a segment at 0x1000 of 0x200 bytes, address 0x1180 leaves 0x80 bytes, and asking
    // for 0x100 throws.
    if (size > s.size - start)
        throw elf_error(what, " (" + str(size) + " bytes) runs past the end of the file bytes of ",
                        region::segment(s.index));
    return extent{s.offset + start, size, 0, address, what};
}

extent dynamic_segment::map_rest(std::uint64_t address, const region &what) const
{
    segment s = load_of(address, what);
    std::uint64_t start = address - s.address;
    return extent{s.offset + start, s.size - start, 0, address, what};
}

std::optional<region> dynamic_segment::next_region(std::uint64_t address, const region &what) const
{
    std::optional<region> next;
    segment s = load_of(address, what);
    auto consider = [&](const region &r) {
        // Strictly greater, so an entry giving the same address does not cut the region to
        // nothing. The entries follow no address order, hence the search for the lowest.
        if (r.address > address && r.address - s.address < s.size &&
            (!next || r.address < next->address))
            next = r;
    };
    for (const dt_info &t : dt_infos)
        if (t.address && has(t.tag))
            consider(where(t.tag));
    // The array has no entry of its own in dt_infos, yet it bounds a table placed before it.
    consider(array_);
    return next;
}

extent dynamic_segment::map_to_next(std::uint64_t address, const region &what) const
{
    extent rest = map_rest(address, what);
    // For a table at 0x300 with regions at 0x480 and 0x400 in the same segment, the size becomes
    // 0x100. This is an upper bound, which may include padding.
    if (std::optional<region> next = next_region(address, what))
        rest.size = next->address - address;
    return rest;
}

} // namespace elfhash::cli
