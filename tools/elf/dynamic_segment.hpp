// SPDX-License-Identifier: MIT
// The dynamic segment (PT_DYNAMIC) as a loader reads it: the entries that
// say where the hash tables, the symbol and string tables and the symbol
// versions are, and the file bytes at those addresses, found through the
// PT_LOAD segments as the loader maps them.  Section headers play no part:
// loaders never read them.
#ifndef ELFHASH_TOOLS_ELF_DYNAMIC_SEGMENT_HPP
#define ELFHASH_TOOLS_ELF_DYNAMIC_SEGMENT_HPP

#include "dynamic_tags.hpp"
#include "elf_file.hpp"
#include "extent.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace elfhash::cli {

class dynamic_segment {
public:
    // Reads the program headers and the dynamic array; throws elf_error
    // for a segment outside the file, a dynamic array with no DT_NULL, an
    // entry given twice, or a DT_SYMENT that is not the class's symbol size.
    // A file with no PT_DYNAMIC gives an empty one.
    explicit dynamic_segment(const elf_file &file);

    bool present() const { return present_; }
    bool has(dt tag) const { return given_[static_cast<std::size_t>(tag)]; }
    std::uint64_t value(dt tag) const { return values_[static_cast<std::size_t>(tag)]; }

    // The bytes of [address, address + size), which must be in the file
    // bytes of one PT_LOAD segment; throws naming what, otherwise.
    extent map(std::uint64_t address, std::uint64_t size, const region &what) const;
    // From address to the end of the file bytes of its PT_LOAD segment:
    // all a table of unstated size can reach.
    extent map_rest(std::uint64_t address, const region &what) const;
    // The same for the address an entry gives, which names it.
    extent map(dt tag, std::uint64_t size) const { return map(value(tag), size, where(tag)); }
    extent map_rest(dt tag) const { return map_rest(value(tag), where(tag)); }

    // The entries that name other files, as offsets in the dynamic string
    // table: each DT_NEEDED in order; of DT_RUNPATH and DT_RPATH, the last
    // one given, as glibc's loader keeps it.
    const std::vector<std::uint64_t> &needed() const { return needed_; }
    std::optional<std::uint64_t> runpath() const { return runpath_; }
    std::optional<std::uint64_t> rpath() const { return rpath_; }

    // The place an entry gives: "DT_GNU_HASH at 0x2a8".
    region where(dt tag) const { return region::dynamic_entry(tag, value(tag)); }

    // The first region after the one at address that the dynamic segment
    // names (an address an entry gives, or the dynamic array itself), in
    // the file bytes of the same PT_LOAD segment; nothing when none follows
    // there.  Tables of unstated size end there at the latest.  Throws,
    // naming what, unless address is in the file bytes of a PT_LOAD.
    std::optional<region> next_region(std::uint64_t address, const region &what) const;
    // The bytes from address to the next region, or to the end of the
    // file bytes of its PT_LOAD segment when none follows.
    extent map_to_next(std::uint64_t address, const region &what) const;

private:
    segment load_of(std::uint64_t address, const region &what) const;

    const elf_file &file_;
    region array_;
    bool present_ = false;
    bool given_[static_cast<std::size_t>(dt::count_)] = {};
    std::uint64_t values_[static_cast<std::size_t>(dt::count_)] = {};
    std::vector<std::uint64_t> needed_;
    std::optional<std::uint64_t> runpath_, rpath_;
};

} // namespace elfhash::cli

#endif
