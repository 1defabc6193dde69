// SPDX-License-Identifier: MIT
// Where the fields of the ELF structures the command reads live in each
// class, and the few constants it needs, so that the reader and the tests'
// file corrupter agree on one layout.
#ifndef ELFHASH_TOOLS_ELF_LAYOUT_HPP
#define ELFHASH_TOOLS_ELF_LAYOUT_HPP

#include <cstddef>
#include <cstdint>

namespace elfhash::cli {

constexpr unsigned char elf_magic[4] = {0x7f, 'E', 'L', 'F'};

// The few section types the check needs.
constexpr std::uint32_t sht_symtab = 2;
constexpr std::uint32_t sht_note = 7;
constexpr std::uint32_t sht_strtab = 3;
constexpr std::uint32_t sht_hash = 5;
constexpr std::uint32_t sht_nobits = 8;
constexpr std::uint32_t sht_dynsym = 11;
constexpr std::uint32_t sht_gnu_hash = 0x6ffffff6;
constexpr std::uint32_t sht_gnu_verdef = 0x6ffffffd;
constexpr std::uint32_t sht_gnu_verneed = 0x6ffffffe;
constexpr std::uint32_t sht_gnu_versym = 0x6fffffff;
// A processor's own section type: MIPS's GNU-style table with its
// translation to .dynsym order.
constexpr std::uint32_t sht_mips_xhash = 0x7000002b;

// e_phnum when the real count is section 0's sh_info.
constexpr std::uint32_t pn_xnum = 0xffff;
constexpr std::uint32_t pt_load = 1, pt_dynamic = 2;
// sh_flags of a section that takes memory while the program runs.
constexpr std::uint64_t shf_alloc = 2;

// The machines whose SysV hash tables have 8-byte words: 64-bit s390, and
// Alpha under either of its numbers (the ABI's 41, and Linux's).
constexpr std::uint32_t em_s390 = 22, em_alpha = 41, em_alpha_linux = 0x9026;
// MIPS, whose processor-specific section types and dynamic tags the command
// reads (in the range every processor gives its own meanings), and whose
// 64-bit relocations give the symbol in the first 4 bytes of r_info, ahead
// of its three types, in either byte order.
constexpr std::uint32_t em_mips = 8;

// e_shstrndx (and st_shndx) when the real index is elsewhere.
constexpr std::uint32_t shn_xindex = 0xffff;
// st_shndx of an absolute and of a common symbol, and the type of a
// thread-local one.
constexpr std::uint32_t shn_abs = 0xfff1, shn_common = 0xfff2;
constexpr unsigned stt_tls = 6;
// A version definition of the object's own name (vd_flags).
constexpr std::uint16_t ver_flg_base = 1;

struct layout {
    std::size_t ehdr_size;
    // e_type and e_machine are at 16 and 18 in both classes.
    std::size_t e_phoff, e_shoff, e_phentsize, e_phnum, e_shentsize, e_shnum, e_shstrndx;
    std::size_t shdr_size; // sh_name is at 0 in both classes
    std::size_t sh_type, sh_flags, sh_addr, sh_offset, sh_size, sh_link, sh_info, sh_entsize;
    std::size_t phdr_size; // p_type is at 0 in both classes
    std::size_t p_offset, p_vaddr, p_filesz;
    std::size_t addr_size; // of addresses, offsets and sizes: e_shoff, sh_size, st_value...
    std::size_t sym_size;  // st_name is at 0 in both classes
    std::size_t st_value, st_size, st_info, st_other, st_shndx;
    std::size_t dyn_size; // d_tag, then d_val, each addr_size bytes
};

constexpr layout make_layout32()
{
    layout f{};
    f.ehdr_size = 52;
    f.e_phoff = 28, f.e_shoff = 32, f.e_phentsize = 42, f.e_phnum = 44;
    f.e_shentsize = 46, f.e_shnum = 48, f.e_shstrndx = 50;
    f.shdr_size = 40;
    f.sh_type = 4, f.sh_flags = 8, f.sh_addr = 12, f.sh_offset = 16, f.sh_size = 20, f.sh_link = 24;
    f.sh_info = 28, f.sh_entsize = 36;
    f.phdr_size = 32;
    f.p_offset = 4, f.p_vaddr = 8, f.p_filesz = 16;
    f.addr_size = 4;
    f.sym_size = 16;
    f.st_value = 4, f.st_size = 8, f.st_info = 12, f.st_other = 13, f.st_shndx = 14;
    f.dyn_size = 8;
    return f;
}

constexpr layout make_layout64()
{
    layout f{};
    f.ehdr_size = 64;
    f.e_phoff = 32, f.e_shoff = 40, f.e_phentsize = 54, f.e_phnum = 56;
    f.e_shentsize = 58, f.e_shnum = 60, f.e_shstrndx = 62;
    f.shdr_size = 64;
    f.sh_type = 4, f.sh_flags = 8, f.sh_addr = 16, f.sh_offset = 24, f.sh_size = 32, f.sh_link = 40;
    f.sh_info = 44, f.sh_entsize = 56;
    f.phdr_size = 56;
    f.p_offset = 8, f.p_vaddr = 16, f.p_filesz = 32;
    f.addr_size = 8;
    f.sym_size = 24;
    f.st_value = 8, f.st_size = 16, f.st_info = 4, f.st_other = 5, f.st_shndx = 6;
    f.dyn_size = 16;
    return f;
}

constexpr layout layout32 = make_layout32(), layout64 = make_layout64();

} // namespace elfhash::cli

#endif
