// SPDX-License-Identifier: MIT
// The repair of one file's hash tables, above the tables' interface as the
// check and the lookup are: each table checked as --check checks it, each
// one a loader uses that misses a symbol rebuilt by its format in its own
// bytes (hash_table::rebuild), each version hash that is not its name's
// rewritten (version_hash_fix), and then the file as it will be, with the
// new bytes in it, checked.  Nothing here writes a file: tools/os writes
// the new one.  Another field whose bytes the file's other contents decide
// is one more kind of fix beside these, with its own unit.
#ifndef ELFHASH_TOOLS_REPAIR_FILE_REPAIR_HPP
#define ELFHASH_TOOLS_REPAIR_FILE_REPAIR_HPP

#include "elf_file.hpp"
#include "file_tables.hpp"
#include "needed_files.hpp"
#include "table_fix.hpp"
#include "table_id.hpp"
#include "unwalkable_table.hpp"
#include "version_hash_repair.hpp"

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

    // New bytes at an offset of the file, and those it has there.
    struct change {
        std::uint64_t offset;
        std::size_t size;
        const unsigned char *bytes, *original;
    };

    // Checks every table of the file, and rebuilds those a loader uses that
    // miss symbols; plans the fix of each wrong version hash, asking needed
    // of the files its needs name (with none, every need is refused).
    // Throws elf_error for a file that --check finds unusable, or whose
    // fixes would overlap; nothing is changed then.  The checks take the
    // threads of the share.
    explicit file_repair(const elf_file &file, const needed_files *needed = nullptr,
                         const thread_share &threads = {});

    // The file's tables as --check finds them, and what it reports besides
    // them: no fix changes the dynamic segment or the version records'
    // names, so the result needs the same files and searches the same
    // symbols.
    const file_tables &found() const { return found_; }
    // The section headers' disagreements with the dynamic segment: the
    // result's, once check_result has run (the file's before): a table's
    // size as the loader reads it may change with its fix.
    const std::vector<disagreement> &disagreements() const { return disagreements_; }

    // In file order.
    const std::vector<table> &tables() const { return tables_; }
    // The tables no loader can walk, which no rebuild in their own bytes
    // can mend: their counts are what is wrong, or the file around them.
    const std::vector<unwalkable_table> &unwalkable() const { return unwalkable_; }
    const std::vector<version_hash_fix> &versions() const { return versions_; }
    // The bytes the fixes change, in file order, apart.
    const std::vector<change> &changes() const { return changes_; }

    // Checks the file as it is to be, its bytes with the changes in them,
    // every table of it: each fixed table learns the symbols it made
    // reachable and those it misses still, each version whether its hash is
    // right now; the disagreements become those of the result.  Throws
    // elf_error if those bytes cannot be read, or a
    // table misses a symbol it did not miss before (they are not to be
    // written then).
    void check_result(const unsigned char *bytes, std::size_t size);

    // Writes the changes into bytes, a copy of the file's.
    void apply(std::vector<unsigned char> &bytes) const;

private:
    const unsigned char *base_; // the file's bytes
    thread_share threads_;
    file_tables found_;
    std::vector<disagreement> disagreements_;
    std::vector<table> tables_;
    std::vector<unwalkable_table> unwalkable_;
    std::vector<version_hash_fix> versions_;
    std::vector<change> changes_;
};

} // namespace elfhash::cli

#endif
