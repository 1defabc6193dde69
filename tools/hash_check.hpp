// The check of a SysV hash table (SHT_HASH): every symbol a lookup can ask
// for must be found from bucket[elf_hash(name) % nbucket] through the chain.
#ifndef ELFHASH_TOOLS_HASH_CHECK_HPP
#define ELFHASH_TOOLS_HASH_CHECK_HPP

#include "elf_file.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace elfcheck {

struct unreachable_symbol {
    std::size_t index;
    std::string name;
    std::uint32_t hash;
    std::uint64_t bucket; // where a lookup looks for it
};

struct table_report {
    std::size_t section_index;
    std::size_t symbols_checked;
    std::uint64_t nbucket;
    std::size_t longest_chain;
    // chain_lengths[n] is the number of buckets whose chain has n symbols.
    std::vector<std::uint64_t> chain_lengths;
    std::vector<unreachable_symbol> unreachable;
};

// One report per SHT_HASH section, in section order; none for a file without
// one.  Throws elf_error on the first structural problem.
std::vector<table_report> check_hash_tables(const elf_file &file);

} // namespace elfcheck

#endif
