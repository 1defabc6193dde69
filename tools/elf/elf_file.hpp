// SPDX-License-Identifier: MIT
// A read-only view of an ELF file of either class and byte order, with every
// offset and size checked against the file before it is used.  The file is
// untrusted: every problem is an elf_error whose message names it.
#ifndef ELFHASH_TOOLS_ELF_ELF_FILE_HPP
#define ELFHASH_TOOLS_ELF_ELF_FILE_HPP

#include <elfhash/bytes.hpp>
#include <elfhash/sysv_view.hpp>

#include "elf_error.hpp"
#include "extent.hpp"
#include "layout.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace elfhash::cli {

// What the first bytes of a file say about it: all of the ELF magic
// number, a part of it and then the end of the file, or anything else.
enum class magic { elf, truncated, not_elf };
magic magic_of(const unsigned char *bytes, std::size_t n);

// Throws elf_error unless the first n bytes (all there are, or at least
// four) are an ELF magic number: "not an ELF file", or "truncated ELF
// header" for a file that stops inside it.
void require_elf_magic(const unsigned char *bytes, std::size_t n);

struct section {
    std::size_t index;
    std::uint32_t name; // offset in the section name table
    std::uint32_t type;
    std::uint64_t flags;
    std::uint32_t link;
    std::uint32_t info;
    std::uint64_t offset;
    std::uint64_t size;
    std::uint64_t entsize;
    std::size_t header_offset; // of its section header, in the file
    std::uint64_t address;     // where it is loaded; 0 for none
};

struct segment {
    std::size_t index;
    std::uint32_t type;
    std::uint64_t offset;
    std::uint64_t address; // p_vaddr
    std::uint64_t size;    // p_filesz: the bytes it has in the file
};

class elf_file {
public:
    // Reads the ELF header and finds the section header table, with the
    // extended numbering of files with SHN_LORESERVE or more sections.  The
    // bytes are not copied: they must outlive the object.
    elf_file(const unsigned char *data, std::size_t size);

    bool is64() const { return is64_; }
    bool big_endian() const { return big_; }
    // The byte order, as the engine's views and builders take it.
    elfhash::byte_order order() const
    {
        return big_ ? elfhash::byte_order::big : elfhash::byte_order::little;
    }
    const layout &fields() const { return *layout_; }
    std::size_t size() const { return size_; }
    std::uint32_t machine() const { return machine_; }
    // The word size of SysV hash tables, which the machine decides: 8 bytes
    // on 64-bit s390 and on Alpha, 4 everywhere else.
    std::size_t sysv_word_size() const { return elfhash::sysv_word_size(machine_, is64_); }

    // Section headers are decoded when asked for, so that a file with a
    // great many costs no memory.  A section header table that cannot be
    // read (outside the file, or of entries too small) leaves the file with
    // no sections, as a stripped file has, and says why: the loader reads
    // none of it.
    std::size_t section_count() const { return shnum_; }
    const std::optional<elf_error> &section_headers_fault() const { return section_fault_; }
    section section_at(std::size_t index) const; // index < section_count()

    // Program headers likewise, with the extended numbering of files with
    // PN_XNUM segments or more.
    std::size_t segment_count() const { return phnum_; }
    segment segment_at(std::size_t index) const; // index < segment_count()

    // Reads an unsigned field of 1, 2, 4 or 8 bytes in the file's byte order;
    // the caller has checked that it lies inside the file.  Inline, as the
    // checks read every symbol and every word of each table.
    std::uint64_t read(const unsigned char *p, std::size_t width) const
    {
        // One load, and a byte swap when the file's order is not the host's.
        constexpr bool host_big = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
        const bool swap = big_ != host_big;
        switch (width) {
        case 2: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return swap ? __builtin_bswap16(v) : v;
        }
        case 4: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return swap ? __builtin_bswap32(v) : v;
        }
        case 8: {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            return swap ? __builtin_bswap64(v) : v;
        }
        default:
            return *p;
        }
    }
    std::uint64_t read(std::size_t offset, std::size_t width) const
    {
        return read(data_ + offset, width);
    }
    // Writes v as an unsigned field of 1, 2, 4 or 8 bytes in the file's byte
    // order, to bytes of the caller's (a table rebuilt for the file).
    void write(unsigned char *p, std::size_t width, std::uint64_t v) const
    {
        for (std::size_t i = 0; i < width; ++i)
            p[big_ ? width - 1 - i : i] = static_cast<unsigned char>(v >> (8 * i));
    }

    // The section's bytes: throws unless they are all inside the file.
    const unsigned char *contents(const section &s) const;
    // The extent's bytes: throws, naming its place, unless they are all
    // inside the file.
    const unsigned char *contents(const extent &e) const;

    // Where the bytes are a file's mapping, what gives back the pages of a
    // stretch of them that a walk read once and is done with: a read of
    // them after that maps them again, as the first did.  Bytes that are
    // memory of their own have none, and keep their pages.
    using page_release = void (*)(const unsigned char *start, std::size_t size);
    void release_pages_with(page_release release) { release_ = release; }
    void release_pages(const unsigned char *start, std::size_t size) const
    {
        if (release_)
            release_(start, size);
    }

    // The section s.link names; throws if there is none.
    section linked(const section &s, const char *what) const;

    // The section's name from the section name table, at most 256 bytes of
    // it; empty when the file gives it none that can be read.
    std::string_view name_of(const section &s) const;

private:
    // The number of sections the header table at shoff_ holds; throws
    // elf_error when it cannot be read.
    std::size_t read_section_count(std::uint64_t shnum, std::uint64_t phnum);

    const unsigned char *data_;
    std::size_t size_;
    bool is64_ = false;
    bool big_ = false;
    const layout *layout_ = nullptr;
    std::uint64_t shoff_ = 0;
    std::uint64_t shentsize_ = 0;
    std::size_t shnum_ = 0;
    std::uint64_t shstrndx_ = 0;
    std::optional<elf_error> section_fault_;
    std::uint32_t machine_ = 0;
    std::uint64_t phoff_ = 0;
    std::uint64_t phentsize_ = 0;
    std::size_t phnum_ = 0;
    page_release release_ = nullptr;
};

// Whether [offset, offset + length) lies inside a file of file_size bytes,
// without overflowing.
inline bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t file_size)
{
    return offset <= file_size && length <= file_size - offset;
}

// "the file is truncated at 4096 bytes (0x1000)": the start of a message
// about what the loader would read past the end of a file of size bytes.
std::string truncated_at(std::uint64_t size);

// The section's place in the file.
extent extent_of(const section &s);

} // namespace elfhash::cli

#endif
