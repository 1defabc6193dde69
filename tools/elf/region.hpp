// SPDX-License-Identifier: MIT
// A place in an ELF file, as the reader found it: a section, a segment, the
// dynamic array or an address one of its entries gives.  Plain data, so
// that a finding or an error says where it is as fields; the printers make
// the words ("section 4", "DT_GNU_HASH at 0x2a8") and nothing else does.
#ifndef ELFHASH_TOOLS_ELF_REGION_HPP
#define ELFHASH_TOOLS_ELF_REGION_HPP

#include "dynamic_tags.hpp"
#include "hash_format.hpp"

#include <cstddef>
#include <cstdint>

namespace elfhash::cli {

struct region {
    enum class kind : unsigned char {
        none,
        section,       // section `index`
        table_section, // section `index`, holding a hash table of `format`
        segment,       // segment `index`
        dynamic_array, // the dynamic segment, segment `index` at `address`
        dynamic_entry, // what `tag` gives: the bytes at `address`
    };
    kind what = kind::none;
    std::size_t index = 0;
    std::uint64_t address = 0;
    dt tag = dt::hash;
    hash_format format = hash_format::sysv;

    static region section(std::size_t index) { return {kind::section, index, 0, dt::hash, {}}; }
    static region table_section(std::size_t index, hash_format f)
    {
        return {kind::table_section, index, 0, dt::hash, f};
    }
    static region segment(std::size_t index) { return {kind::segment, index, 0, dt::hash, {}}; }
    static region dynamic_array(std::size_t segment, std::uint64_t address)
    {
        return {kind::dynamic_array, segment, address, dt::hash, {}};
    }
    static region dynamic_entry(dt tag, std::uint64_t address)
    {
        return {kind::dynamic_entry, 0, address, tag, {}};
    }
};

} // namespace elfhash::cli

#endif
