// SPDX-License-Identifier: MIT
#include "elf_file.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace elfhash::cli {

namespace {

// Decodes an ELF file's headers on demand from bytes it doesn't own. The constructor fixes the
// field layout and byte order first, since each later read depends on both, then bounds the
// section and program header tables against the file size. The section and segment accessors rely
// on those bounds and check nothing themselves. The offsets that a decoded header holds are still
// unverified, so contents() tests them before it gives out a pointer. A bad section header table
// is recorded and leaves zero sections, while a bad program header table throws.
constexpr std::size_t ei_class = 4, ei_data = 5, ei_nident = 16;
constexpr std::size_t section_name_limit = 256;

} // namespace

magic magic_of(const unsigned char *bytes, std::size_t n)
{
    // Comparing only the bytes present lets a short prefix match: 7f 45 alone gives truncated, 7f
    // 46 gives not_elf. Zero bytes would compare equal to anything, so an empty input is ruled out
    // first.
    if (n == 0 || std::memcmp(bytes, elf_magic, std::min(n, sizeof elf_magic)) != 0)
        return magic::not_elf;
    return n < sizeof elf_magic ? magic::truncated : magic::elf;
}

void require_elf_magic(const unsigned char *bytes, std::size_t n)
{
    switch (magic_of(bytes, n)) {
    case magic::not_elf: throw not_elf_error();
    case magic::truncated: throw elf_error("truncated ELF header");
    case magic::elf: break;
    }
}

std::string hex_address(std::uint64_t v)
{
    // The longest result is "0x", 16 digits and the terminator, 19 bytes.
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

extent extent_of(const section &s)
{
    return extent{s.offset, s.size, s.entsize, s.address, region::section(s.index)};
}

elf_file::elf_file(const unsigned char *data, std::size_t size)
    : data_(data), size_(size)
{
    require_elf_magic(data, size);
    // The magic test vouches for four bytes only, and the class and byte order are at indexes 4
    // and 5.
    if (size < ei_nident)
        throw elf_error("truncated ELF header");
    switch (data[ei_class]) {
    case 1: layout_ = &layout32; break;
    case 2: layout_ = &layout64; is64_ = true; break;
    default: throw elf_error("unknown ELF class " + str(data[ei_class]));
    }
    switch (data[ei_data]) {
    case 1: break;
    case 2: big_ = true; break;
    default: throw elf_error("unknown ELF byte order " + str(data[ei_data]));
    }
    const layout &f = *layout_;
    // read() checks no bounds, so this test is what keeps the fixed header reads below inside the
    // file.
    if (size < f.ehdr_size)
        throw elf_error("truncated ELF header (" + str(size) + " of " + str(f.ehdr_size) +
                        " bytes)");

    machine_ = static_cast<std::uint32_t>(read(18, 2));
    shoff_ = read(f.e_shoff, f.addr_size);
    shentsize_ = read(f.e_shentsize, 2);
    std::uint64_t shnum = read(f.e_shnum, 2);
    shstrndx_ = read(f.e_shstrndx, 2);
    phoff_ = read(f.e_phoff, f.addr_size);
    phentsize_ = read(f.e_phentsize, 2);
    std::uint64_t phnum = read(f.e_phnum, 2);
    if (shoff_ != 0) { // else no section header table
        try {
            shnum_ = read_section_count(shnum, phnum);
        } catch (const elf_error &e) {
            // shnum_ is still 0 here, as the throw came before its assignment. The name table
            // index may already have been replaced from section 0, so it is cleared too.
            section_fault_ = e;
            shstrndx_ = 0;
        }
    }
    if (phnum == pn_xnum && (shoff_ == 0 || section_fault_))
        throw elf_error("e_phnum is PN_XNUM, but there is no section 0 to give the count");
    // Section 0's header is known to lie in the file: read_section_count() tests it whenever
    // e_phnum is PN_XNUM, and a failure there was thrown just above.
    if (phnum == pn_xnum)
        phnum = read(static_cast<std::size_t>(shoff_) + f.sh_info, 4);
    if (phoff_ == 0 || phnum == 0)
        return; // no program header table
    if (phentsize_ < f.phdr_size)
        throw elf_error("program header size " + str(phentsize_) + " is below " +
                        str(f.phdr_size));
    // Dividing avoids overflow in count times entry size, and the size test above rules out a zero
    // divisor. With 1000 bytes, offset 64 and 56-byte entries, 936 / 56 allows 16 entries.
    if (phoff_ > size || phnum > (size - phoff_) / phentsize_)
        throw elf_error(truncated_at(size) +
                        ": the loader would read the program header table (offset " +
                        hex_address(phoff_) + ", " + str(phnum) + " entries of " + str(phentsize_) +
                        " bytes) past its end");
    phnum_ = static_cast<std::size_t>(phnum);
}

std::string truncated_at(std::uint64_t size)
{
    return "the file is truncated at " + str(size) + " bytes (" + hex_address(size) + ")";
}

std::size_t elf_file::read_section_count(std::uint64_t shnum, std::uint64_t phnum)
{
    const layout &f = *layout_;
    if (shentsize_ < f.shdr_size)
        throw elf_error("section header size " + str(shentsize_) + " is below " + str(f.shdr_size));
    // With SHN_LORESERVE (0xff00) sections or more, e_shnum is 0 and the
    // count is the sh_size of section 0; e_shstrndx is SHN_XINDEX and the
    // index is its sh_link.  With PN_XNUM segments or more, e_phnum is
    // PN_XNUM and the count is its sh_info, read by the caller.
    if (shnum == 0 || shstrndx_ == shn_xindex || phnum == pn_xnum) {
        // Only section 0 is tested here, because the full count may not be known until its sh_size
        // is read.
        if (!inside(shoff_, f.shdr_size, size_))
            throw elf_error("the section header table (offset " + hex_address(shoff_) +
                            ") is outside the file (" + str(size_) + " bytes)");
        std::size_t h0 = static_cast<std::size_t>(shoff_);
        if (shnum == 0)
            shnum = read(h0 + f.sh_size, f.addr_size);
        if (shstrndx_ == shn_xindex)
            shstrndx_ = read(h0 + f.sh_link, 4);
    }
    // A count that is still 0 passes and gives a file with no sections.
    if (shoff_ > size_ || shnum > (size_ - shoff_) / shentsize_)
        throw elf_error("the section header table (offset " + hex_address(shoff_) + ", " +
                        str(shnum) + " entries) is outside the file (" + str(size_) + " bytes)");
    return static_cast<std::size_t>(shnum);
}

segment elf_file::segment_at(std::size_t index) const
{
    const layout &f = *layout_;
    // The stride is the file's own entry size, which may exceed the structure's; the fields are
    // read from the start of each entry.
    std::size_t h = static_cast<std::size_t>(phoff_ + index * phentsize_);
    return segment{index, static_cast<std::uint32_t>(read(h, 4)),
                   read(h + f.p_offset, f.addr_size), read(h + f.p_vaddr, f.addr_size),
                   read(h + f.p_filesz, f.addr_size)};
}

section elf_file::section_at(std::size_t index) const
{
    const layout &f = *layout_;
    // For an index below shnum_ the product cannot overflow, as the whole table was found to fit
    // in the file.
    std::size_t h = static_cast<std::size_t>(shoff_ + index * shentsize_);
    return section{index,
                   static_cast<std::uint32_t>(read(h, 4)),
                   static_cast<std::uint32_t>(read(h + f.sh_type, 4)),
                   read(h + f.sh_flags, f.addr_size),
                   static_cast<std::uint32_t>(read(h + f.sh_link, 4)),
                   static_cast<std::uint32_t>(read(h + f.sh_info, 4)),
                   read(h + f.sh_offset, f.addr_size),
                   read(h + f.sh_size, f.addr_size),
                   read(h + f.sh_entsize, f.addr_size),
                   h,
                   read(h + f.sh_addr, f.addr_size)};
}

const unsigned char *elf_file::contents(const section &s) const
{
    // A SHT_NOBITS section's size counts memory, not file bytes, so its range must not be used to
    // read the file.
    if (s.type == sht_nobits)
        throw elf_error(region::section(s.index), " has no contents in the file");
    if (!inside(s.offset, s.size, size_))
        throw elf_error(region::section(s.index), " (offset " + hex_address(s.offset) + ", size " +
                        str(s.size) + ") is outside the file");
    return data_ + s.offset;
}

const unsigned char *elf_file::contents(const extent &e) const
{
    // An extent carries no section type, so unlike the overload above this one cannot turn away
    // SHT_NOBITS.
    if (!inside(e.offset, e.size, size_))
        throw elf_error(e, " (offset " + hex_address(e.offset) + ", size " + str(e.size) +
                        ") is outside the file");
    return data_ + e.offset;
}

section elf_file::linked(const section &s, const char *what) const
{
    // Index 0 is the reserved null section, so a link of 0 means no link.
    if (s.link == 0 || s.link >= shnum_)
        throw elf_error(region::section(s.index), std::string(" links to ") + what + " " +
                                                      str(s.link) + ", which does not exist");
    return section_at(s.link);
}

std::string_view elf_file::name_of(const section &s) const
{
    // Names are optional, so each failure here gives an empty view instead of throwing. With no
    // sections, the second test holds for any index.
    if (shstrndx_ == 0 || shstrndx_ >= shnum_)
        return {};
    section names = section_at(static_cast<std::size_t>(shstrndx_));
    if (names.type == sht_nobits || !inside(names.offset, names.size, size_) ||
        s.name >= names.size)
        return {};
    const char *start = reinterpret_cast<const char *>(data_ + names.offset + s.name);
    // The name offset is below the table size, so room is at least 1. In a 300-byte table, offset
    // 290 leaves 10 bytes, while offset 10 leaves 290 and is capped at 256.
    std::size_t room = static_cast<std::size_t>(
        std::min<std::uint64_t>(names.size - s.name, section_name_limit));
    const void *end = std::memchr(start, 0, room);
    // Without a zero in that room the name is cut there, so the view may have no terminator after
    // it. It points into the file's bytes and lasts only as long as they do.
    return {start, end ? static_cast<std::size_t>(static_cast<const char *>(end) - start) : room};
}

} // namespace elfhash::cli
