// SPDX-License-Identifier: MIT
// The repair of one file's hash tables, above the tables' interface as the
// check and the lookup are: each table checked as --check checks it, each
// one a loader uses that misses a symbol rebuilt by its format in its own
// bytes (hash_table::rebuild), and then the tables of the file as it will
// be, with the rebuilt tables in it, checked.  Nothing here writes a file:
// tools/os writes the new one.
//
// Hash tables are what it rebuilds today.  Another field whose bytes the
// file's other contents decide (a version's vd_hash or vna_hash, the ELF
// hash of its name) is one more kind of fix beside table_fix, planned here
// and applied to the same copy.
#ifndef ELFHASH_TOOLS_REPAIR_FILE_REPAIR_HPP
#define ELFHASH_TOOLS_REPAIR_FILE_REPAIR_HPP

#include "elf_file.hpp"
#include "table_fix.hpp"
#include "table_id.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace elfhash::cli {

class file_repair {
public:
    struct table {
        table_id id;
        table_fix fix;
        std::uint64_t offset = 0; // of the table's bytes in the file
        // Of a table fixed: its bytes rebuilt, and those it has.
        std::vector<unsigned char> rebuilt, original;
    };

    // Checks every table of the file, and rebuilds those a loader uses that
    // miss symbols.  Throws elf_error for a file that --check finds
    // unusable; nothing is rebuilt then.
    explicit file_repair(const elf_file &file);

    // In file order.
    const std::vector<table> &tables() const { return tables_; }
    // Whether a table is rebuilt: whether the file is to change.
    bool changes() const;

    // Checks the tables of the file as it is to be, the file's bytes with
    // the rebuilt tables in them: each fixed table learns the symbols it
    // made reachable and those it misses still.  Throws elf_error if those
    // bytes cannot be read (they are not to be written then).
    void check_result(const unsigned char *bytes, std::size_t size);

    // Writes the rebuilt tables into bytes, a copy of the file's.
    void apply(std::vector<unsigned char> &bytes) const;

private:
    std::vector<table> tables_;
};

} // namespace elfhash::cli

#endif
