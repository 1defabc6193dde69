// SPDX-License-Identifier: MIT
// The hash tables of a file, of every format, in file order, opened over
// the symbol tables they index: each table's bytes its own, and each symbol
// or string table read once however many tables share it.
#ifndef ELFHASH_TOOLS_LOADER_FILE_TABLES_HPP
#define ELFHASH_TOOLS_LOADER_FILE_TABLES_HPP

#include "disagreement.hpp"
#include "elf_file.hpp"
#include "hash_table.hpp"
#include "processors.hpp"
#include "shared_hashes.hpp"
#include "string_table.hpp"
#include "symbol_table.hpp"
#include "symbol_versions.hpp"
#include "table_id.hpp"
#include "unsearched_symbols.hpp"
#include "unwalkable_table.hpp"
#include "version_hashes.hpp"
#include "work_budget.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace elfhash::cli {

struct found_table {
    table_id id;
    std::unique_ptr<hash_table> table;
    // The bytes from the table's start that a rebuild of it may take, at
    // least its own (table_source::room).
    std::uint64_t room;
};

class file_tables {
public:
    // Throws elf_error if two tables share bytes, or on the first symbol
    // table that is malformed.  A table whose own header no loader can
    // walk is one of unwalkable(), and the others are opened still.  The
    // tables' checks take the threads of the share (by default, the
    // calling one alone).
    explicit file_tables(const elf_file &file, const thread_share &threads = {});
    const std::vector<found_table> &all() const { return tables_; }
    const std::vector<unwalkable_table> &unwalkable() const { return unwalkable_; }
    // Where the section headers describe a table of the loader's, or its
    // symbol or string table, otherwise than the dynamic segment does.
    const std::vector<disagreement> &disagreements() const { return disagreements_; }
    // The versions whose hash is not their name's, of every table's
    // symbols, each once.
    const std::vector<wrong_version_hash> &version_hashes() const { return version_hashes_; }
    // Of the versions the loader's symbol table needs, the first from each
    // file that no DT_NEEDED entry names: the loader finds the file it
    // needs a version from among the objects loaded, and where none has
    // that name, an assertion of its version check fails and the program
    // ends (status 127).
    const std::vector<version_record> &unneeded_files() const { return unneeded_files_; }
    // The version chains whose counts are not their lengths, each once:
    // the loader reads no count.
    const std::vector<elf_error> &miscounted_versions() const { return miscounted_versions_; }
    // The loader's symbols, when its dynamic segment names no hash table.
    const std::optional<unsearched_symbols> &unsearched() const { return unsearched_; }
    // What the checks of the tables have cost so far.
    const work_budget &budget() const { return budget_; }

private:
    void mark_glibc_choice();
    void find_unneeded_files(const elf_file &file, const class dynamic_segment &dynamic,
                             const symbol_versions &versions);

    using key = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>;

    // The last zero of each string table, by offset and size.
    using string_ends = std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t>;
    // The symbol table over those bytes, read once, with its versions and
    // the indices the relocations reference in it.
    const symbol_table &symbols_of(const elf_file &file, const extent &symbols,
                                   const extent &strings, const version_tables &versions,
                                   const string_ends &ends, class version_chains &chains,
                                   const relocation_reader *relocated);

    // The dynamic relocations, which the symbol table at DT_SYMTAB points
    // at: read only if a check asks of them.
    std::unique_ptr<relocation_reader> relocations_;
    std::map<key, symbol_table> symbol_tables_;
    // By offset and size: shared by the symbol tables over the same one.
    std::map<std::pair<std::uint64_t, std::uint64_t>, string_table> string_tables_;
    // Those of each symbol table, by its key.
    std::map<key, symbol_versions> versions_;
    work_budget budget_;
    // By symbol table, where tables of two hash functions share one: the
    // tables point at them.
    std::map<const symbol_table *, shared_hashes> shared_;
    std::vector<found_table> tables_;
    std::vector<unwalkable_table> unwalkable_;
    std::vector<disagreement> disagreements_;
    std::vector<wrong_version_hash> version_hashes_;
    std::vector<version_record> unneeded_files_;
    std::vector<elf_error> miscounted_versions_;
    std::set<std::string> miscounts_seen_; // their message_key
    std::set<std::uint64_t> version_records_seen_; // their offsets
    std::set<const void *> version_checked_;       // the decodings checked
    std::optional<unsearched_symbols> unsearched_;
};

} // namespace elfhash::cli

#endif
