// A read-only view of an ELF file of either class and byte order, with every
// offset and size checked against the file before it is used.  The file is
// untrusted: every problem is an elf_error whose message names it.
#ifndef ELFHASH_TOOLS_ELF_FILE_HPP
#define ELFHASH_TOOLS_ELF_FILE_HPP

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace elfcheck {

struct elf_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The few section types the check needs.
constexpr std::uint32_t sht_symtab = 2;
constexpr std::uint32_t sht_strtab = 3;
constexpr std::uint32_t sht_hash = 5;
constexpr std::uint32_t sht_nobits = 8;
constexpr std::uint32_t sht_dynsym = 11;

// Where the fields live in each class, so that the reader and the tests'
// file corrupter agree on one layout.
struct layout {
    std::size_t ehdr_size;
    std::size_t e_shoff, e_shentsize, e_shnum;
    std::size_t shdr_size;
    std::size_t sh_type, sh_offset, sh_size, sh_link, sh_entsize;
    std::size_t addr_size; // size of e_shoff, sh_offset, sh_size, sh_entsize
    std::size_t sym_size;
    std::size_t st_info;   // st_name is at 0 in both classes
};
constexpr layout layout32{52, 32, 46, 48, 40, 4, 16, 20, 24, 36, 4, 16, 12};
constexpr layout layout64{64, 40, 58, 60, 64, 4, 24, 32, 40, 56, 8, 24, 4};

struct section {
    std::size_t index;
    std::uint32_t type;
    std::uint32_t link;
    std::uint64_t offset;
    std::uint64_t size;
    std::uint64_t entsize;
    std::size_t header_offset; // of its section header, in the file
};

class elf_file {
public:
    // Reads the ELF header and the section header table.  The bytes are not
    // copied: they must outlive the object.
    elf_file(const unsigned char *data, std::size_t size);

    bool is64() const { return is64_; }
    bool big_endian() const { return big_; }
    const layout &fields() const { return *layout_; }
    const std::vector<section> &sections() const { return sections_; }
    std::size_t size() const { return size_; }

    // Reads an unsigned field of 1, 2, 4 or 8 bytes in the file's byte order;
    // the caller has checked that it lies inside the file.
    std::uint64_t read(const unsigned char *p, std::size_t width) const;
    std::uint64_t read(std::size_t offset, std::size_t width) const
    {
        return read(data_ + offset, width);
    }

    // The section's bytes: throws unless they are all inside the file.
    const unsigned char *contents(const section &s) const;

    const section &linked(const section &s, const char *what) const;

private:
    const unsigned char *data_;
    std::size_t size_;
    bool is64_ = false;
    bool big_ = false;
    const layout *layout_ = nullptr;
    std::vector<section> sections_;
};

// Whether [offset, offset + length) lies inside a file of file_size bytes,
// without overflowing.
inline bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t file_size)
{
    return offset <= file_size && length <= file_size - offset;
}

std::string section_name(const section &s);

} // namespace elfcheck

#endif
