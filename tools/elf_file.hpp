// SPDX-License-Identifier: MIT
// A read-only view of an ELF file of either class and byte order, with every
// offset and size checked against the file before it is used.  The file is
// untrusted: every problem is an elf_error whose message names it.
#ifndef ELFHASH_TOOLS_ELF_FILE_HPP
#define ELFHASH_TOOLS_ELF_FILE_HPP

#include "extent.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace elfcheck {

struct elf_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr unsigned char elf_magic[4] = {0x7f, 'E', 'L', 'F'};

// Throws unless the first n bytes (all there are, or at least four) are an
// ELF magic number: "not an ELF file", or "truncated ELF header" for a file
// that stops inside it.
void require_elf_magic(const unsigned char *bytes, std::size_t n);

// The few section types the check needs.
constexpr std::uint32_t sht_symtab = 2;
constexpr std::uint32_t sht_strtab = 3;
constexpr std::uint32_t sht_hash = 5;
constexpr std::uint32_t sht_nobits = 8;
constexpr std::uint32_t sht_dynsym = 11;
constexpr std::uint32_t sht_gnu_hash = 0x6ffffff6;

// e_phnum when the real count is section 0's sh_info.
constexpr std::uint32_t pn_xnum = 0xffff;

// The machines whose SysV hash tables have 8-byte words: 64-bit s390, and
// Alpha under either of its numbers (the ABI's 41, and Linux's).
constexpr std::uint32_t em_s390 = 22, em_alpha = 41, em_alpha_linux = 0x9026;

// e_shstrndx (and st_shndx) when the real index is elsewhere.
constexpr std::uint32_t shn_xindex = 0xffff;
// st_shndx of an absolute symbol, and the type of a thread-local one.
constexpr std::uint32_t shn_abs = 0xfff1;
constexpr unsigned stt_tls = 6;

// Where the fields live in each class, so that the reader and the tests'
// file corrupter agree on one layout.
struct layout {
    std::size_t ehdr_size;
    std::size_t e_shoff, e_shentsize, e_shnum, e_shstrndx;
    std::size_t shdr_size; // sh_name is at 0 in both classes
    std::size_t sh_type, sh_offset, sh_size, sh_link, sh_entsize;
    std::size_t addr_size; // size of e_shoff, sh_offset, sh_size, sh_entsize, st_value
    std::size_t sym_size;  // st_name is at 0 in both classes
    std::size_t st_value, st_size, st_info, st_shndx;
    // e_type and e_machine are at 16 and 18 in both classes.
    std::size_t e_phoff, e_phentsize, e_phnum;
    std::size_t sh_addr, sh_info;
    std::size_t phdr_size; // p_type is at 0 in both classes
    std::size_t p_offset, p_vaddr, p_filesz;
    std::size_t dyn_size; // d_tag, then d_val, each addr_size bytes
};
constexpr layout layout32{52, 32, 46, 48, 50, 40, 4, 16, 20, 24, 36, 4, 16, 4, 8, 12, 14,
                          28, 42, 44, 12, 28, 32, 4, 8, 16, 8};
constexpr layout layout64{64, 40, 58, 60, 62, 64, 4, 24, 32, 40, 56, 8, 24, 8, 16, 4, 6,
                          32, 54, 56, 16, 44, 56, 8, 16, 32, 16};

struct section {
    std::size_t index;
    std::uint32_t name; // offset in the section name table
    std::uint32_t type;
    std::uint32_t link;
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
constexpr std::uint32_t pt_load = 1, pt_dynamic = 2;

class elf_file {
public:
    // Reads the ELF header and finds the section header table, with the
    // extended numbering of files with SHN_LORESERVE or more sections.  The
    // bytes are not copied: they must outlive the object.
    elf_file(const unsigned char *data, std::size_t size);

    bool is64() const { return is64_; }
    bool big_endian() const { return big_; }
    const layout &fields() const { return *layout_; }
    std::size_t size() const { return size_; }
    std::uint32_t machine() const { return machine_; }
    // The word size of SysV hash tables, which the machine decides: 8 bytes
    // on 64-bit s390 and on Alpha, 4 everywhere else.
    std::size_t sysv_word_size() const;

    // Section headers are decoded when asked for, so that a file with a
    // great many costs no memory.
    std::size_t section_count() const { return shnum_; }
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

    // The section's bytes: throws unless they are all inside the file.
    const unsigned char *contents(const section &s) const;
    // The extent's bytes: throws, naming its label, unless they are all
    // inside the file.
    const unsigned char *contents(const extent &e) const;

    // The section s.link names; throws if there is none.
    section linked(const section &s, const char *what) const;

    // The section's name from the section name table, at most 256 bytes of
    // it; empty when the file gives it none that can be read.
    std::string_view name_of(const section &s) const;

private:
    const unsigned char *data_;
    std::size_t size_;
    bool is64_ = false;
    bool big_ = false;
    const layout *layout_ = nullptr;
    std::uint64_t shoff_ = 0;
    std::uint64_t shentsize_ = 0;
    std::size_t shnum_ = 0;
    std::uint64_t shstrndx_ = 0;
    std::uint32_t machine_ = 0;
    std::uint64_t phoff_ = 0;
    std::uint64_t phentsize_ = 0;
    std::size_t phnum_ = 0;
};

// Whether [offset, offset + length) lies inside a file of file_size bytes,
// without overflowing.
inline bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t file_size)
{
    return offset <= file_size && length <= file_size - offset;
}

// A number in a message.
inline std::string str(std::uint64_t v)
{
    return std::to_string(v);
}

// An address in a message: "0x2a8".
std::string hex_address(std::uint64_t v);

// "section 4", as messages name sections.
std::string section_label(const section &s);

// The section's place in the file, labelled as messages name it.
extent extent_of(const section &s);

} // namespace elfcheck

#endif
