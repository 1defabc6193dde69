/*
 * Decodes an ELF header and section header table from bytes held in memory, for either class and
 * byte order. The constructor goes from the identification bytes outward: they select the field
 * layout and byte order that the later reads depend on, and the section headers are then decoded
 * into sections_. A section's own offset, size and link are checked only when contents() or
 * linked() is called, so a bad section does not stop the file from opening.
 */
#include "elf_file.hpp"

#include <algorithm>
#include <cstring>

namespace elfcheck {

namespace {

constexpr unsigned char elf_magic[4] = {0x7f, 'E', 'L', 'F'};
constexpr std::size_t ei_class = 4, ei_data = 5, ei_nident = 16;

} // namespace

std::string section_name(const section &s)
{
    return "section " + std::to_string(s.index);
}

elf_file::elf_file(const unsigned char *data, std::size_t size)
    : data_(data), size_(size)
{
    // A file that stops inside the magic number is a truncated one.
    bool magic_prefix = size > 0 && std::memcmp(data, elf_magic, std::min(size, sizeof elf_magic)) == 0;
    // An empty file fails here, while the three bytes 7f 45 4c pass and are reported as truncated
    // below.
    if (!magic_prefix)
        throw elf_error("not an ELF file");
    if (size < ei_nident)
        throw elf_error("truncated ELF header");
    switch (data[ei_class]) {
    case 1: layout_ = &layout32; break;
    case 2: layout_ = &layout64; is64_ = true; break;
    default: throw elf_error("unknown ELF class " + std::to_string(data[ei_class]));
    }
    switch (data[ei_data]) {
    case 1: break;
    case 2: big_ = true; break;
    default: throw elf_error("unknown ELF byte order " + std::to_string(data[ei_data]));
    }
    const layout &f = *layout_;
    // Must come before the header reads, since read() checks no bounds itself.
    if (size < f.ehdr_size)
        throw elf_error("truncated ELF header (" + std::to_string(size) + " of " +
                        std::to_string(f.ehdr_size) + " bytes)");

    std::uint64_t shoff = read(f.e_shoff, f.addr_size);
    std::uint64_t shentsize = read(f.e_shentsize, 2);
    std::uint64_t shnum = read(f.e_shnum, 2);
    if (shnum == 0)
        return;
    // Larger entries are accepted because the loop steps by shentsize; smaller ones would let the
    // last header's fields run past the range checked next.
    if (shentsize < f.shdr_size)
        throw elf_error("section header size " + std::to_string(shentsize) +
                        " is below " + std::to_string(f.shdr_size));
    // shnum and shentsize are 16-bit: their product cannot overflow.
    if (!inside(shoff, shnum * shentsize, size))
        throw elf_error("section header table (offset " + std::to_string(shoff) + ", " +
                        std::to_string(shnum) + " entries) is outside the file");

    sections_.reserve(static_cast<std::size_t>(shnum));
    for (std::size_t i = 0; i < shnum; ++i) {
        std::size_t h = static_cast<std::size_t>(shoff + i * shentsize);
        sections_.push_back(section{
            i,
            static_cast<std::uint32_t>(read(h + f.sh_type, 4)),
            static_cast<std::uint32_t>(read(h + f.sh_link, 4)),
            read(h + f.sh_offset, f.addr_size),
            read(h + f.sh_size, f.addr_size),
            read(h + f.sh_entsize, f.addr_size),
            h});
    }
}

// Shifts bytes in from most to least significant: little-endian 34 12 takes p[1], then p[0],
// giving 0x1234.
std::uint64_t elf_file::read(const unsigned char *p, std::size_t width) const
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v = (v << 8) | p[big_ ? i : width - 1 - i];
    return v;
}

const unsigned char *elf_file::contents(const section &s) const
{
    // Tested before the range, as such a section's size counts memory rather than file bytes.
    if (s.type == sht_nobits)
        throw elf_error(section_name(s) + " has no contents in the file");
    if (!inside(s.offset, s.size, size_))
        throw elf_error(section_name(s) + " (offset " + std::to_string(s.offset) +
                        ", size " + std::to_string(s.size) + ") is outside the file");
    return data_ + s.offset;
}

const section &elf_file::linked(const section &s, const char *what) const
{
    // Index 0 is ELF's reserved null section, so a link of 0 means none.
    if (s.link == 0 || s.link >= sections_.size())
        throw elf_error(section_name(s) + " links to " + what + " " +
                        std::to_string(s.link) + ", which does not exist");
    return sections_[s.link];
}

} // namespace elfcheck
