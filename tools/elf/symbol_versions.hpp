// SPDX-License-Identifier: MIT
// The GNU symbol versions of a dynamic symbol table, as a loader reads them:
//   versym (DT_VERSYM, .gnu.version): a 2-byte entry per symbol, the version
//     index in its low 15 bits and bit 15 set for a hidden definition;
//     index 0 (local) and 1 (global) stand for no version.
//   verdef (DT_VERDEF, .gnu.version_d): the versions the object defines, a
//     chain of 20-byte records, each naming its index (vd_ndx), the ELF
//     hash of its name (vd_hash) and, in its first 8-byte auxiliary record,
//     its name; VER_FLG_BASE marks the object's own name.
//   verneed (DT_VERNEED, .gnu.version_r): the versions it needs, a chain of
//     16-byte records, one per file, each with a chain of 16-byte auxiliary
//     records giving a version's hash (vna_hash), flags, name and index
//     (vna_other).
// Each chain link is a byte offset from the record it is in.  The loader
// knows a version by its index, and matches it by its hash and its name.
#ifndef ELFHASH_TOOLS_ELF_SYMBOL_VERSIONS_HPP
#define ELFHASH_TOOLS_ELF_SYMBOL_VERSIONS_HPP

#include "elf_error.hpp"
#include "elf_file.hpp"
#include "extent.hpp"
#include "layout.hpp"

#include <elfhash/version_view.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace elfhash::cli {

// Where a file's version tables lie; an extent of size 0 is absent.  The
// counts are DT_VERDEFNUM and DT_VERNEEDNUM, or the sections' sh_info, and
// absent where the dynamic segment gives the chain but not its count; the
// names are in the dynamic string table (DT_STRTAB and DT_STRSZ, or the
// sections' sh_link).
struct version_tables {
    extent versym;
    extent verdef;
    std::optional<std::uint64_t> verdef_count = 0;
    extent verneed;
    std::optional<std::uint64_t> verneed_count = 0;
    extent strings;
};

enum class version_kind {
    no_versions, // the file has no versym table
    unversioned, // index 0 or 1
    definition,  // a version of verdef
    need,        // a version of verneed
};

struct symbol_version {
    version_kind kind = version_kind::no_versions;
    std::uint16_t versym = 0; // the raw entry
    std::uint16_t index() const { return versym & 0x7fff; }
    bool hidden() const { return (versym & 0x8000) != 0; }
    // Whether a record gives the index a version: for index 0 and 1, which
    // stand for no version, only the base definition normally does.
    bool recorded = false;
    bool base = false;     // a definition flagged VER_FLG_BASE: the object's own name
    std::string_view name; // of the version; empty when unversioned
    std::string_view file; // of a need: the file it is needed from
    // The name and hash (vd_hash or vna_hash) of the index's record, as the
    // loader matches them: for index 0 or 1 as well, with no name above.
    std::string_view record_name;
    std::uint32_t hash = 0;

    // Whether the loader knows the index as a version that a lookup by
    // version can ask for: each definition but the base one, each need.
    bool registered() const { return recorded && !base; }
    // Whether nm -D shows it a version: of index 2 and up, or of index 1
    // when its definition is not flagged as the base one, which name then
    // gives.
    bool named() const
    {
        return kind == version_kind::definition || kind == version_kind::need ||
               (kind == version_kind::unversioned && registered());
    }
};

// A version definition or need as its record gives it, for the check of
// the hash it carries against its name's.
struct version_record {
    version_kind kind;     // definition or need
    std::uint16_t index;   // vd_ndx, or vna_other
    std::uint16_t flags;   // vd_flags, or vna_flags
    std::uint32_t hash;    // vd_hash, or vna_hash
    std::string_view name, file; // file: of a need
    region table;          // the table it is in
    std::uint64_t offset;  // of the record (Verdef, or Vernaux), in the file
};

// The versions that a file's verdef and verneed chains give, by their
// indexes: decoded once however many symbol tables refer to them, in memory
// proportional to their records whatever the indexes.
class version_definitions {
public:
    struct version {
        std::uint16_t index;
        version_kind kind; // definition or need
        bool base;         // a definition flagged VER_FLG_BASE
        std::uint32_t hash; // vd_hash, or vna_hash
        std::string_view name, file; // file: of a need
    };

    // Decodes the chains of `tables` (its versym plays no part), walked by
    // elfhash/version_view.hpp.  Throws elf_error for a table outside the
    // file, a chain that leaves its table or loops, or a name outside the
    // string table; a chain that disagrees with its count is read whole, as
    // the loader reads it, and is one of miscounted().  Of records of one index,
    // the one the loader takes gives it.  Time linear in the tables' sizes;
    // the names are views into the file's bytes.
    version_definitions(const elf_file &file, const version_tables &tables);

    // The version of this index (below 0x8000), or nullptr: the one the
    // loader knows it by.
    const version *find(std::uint16_t index) const
    {
        const std::size_t page = index_.empty() ? 0 : index_[index / page_size];
        if (page == 0)
            return nullptr;
        const std::size_t slot = index_[page_count + (page - 1) * page_size + index % page_size];
        return slot == 0 ? nullptr : &by_index_[slot - 1];
    }
    // Every definition and need, in the order of their tables.
    const std::vector<version_record> &records() const { return records_; }
    // The chains whose count (DT_VERDEFNUM, DT_VERNEEDNUM or sh_info, or a
    // need's vn_cnt) is not the number of their records, in the order of
    // their tables: what is wrong, for a warning.
    const std::vector<elf_error> &miscounted() const { return miscounted_; }
    // The bytes the decoding read, of the chains and of the names.
    std::uint64_t cost() const { return cost_; }
    // Whether decoding tables at the same places, of their sizes, gives
    // the same: their chains and names fit in them.
    bool fits(const version_tables &tables) const;

private:
    // Each index found in constant time, in memory by the records: the
    // 15-bit indexes in pages, a page of slots for each page that has a
    // version.  index_ holds the pages (1 + the page of slots, or 0), then
    // the pages of slots (1 + the place in by_index_, or 0).
    static constexpr std::size_t page_size = 256, page_count = 0x8000 / page_size;
    void place(std::uint16_t index, std::size_t k);

    std::vector<version> by_index_; // one per index, in order
    std::vector<std::uint16_t> index_;
    std::vector<version_record> records_;
    std::vector<elf_error> miscounted_;
    std::uint64_t cost_ = 0;
    // The least sizes of the tables that hold what was read.
    std::uint64_t verdef_reach_ = 0, verneed_reach_ = 0, names_reach_ = 0;
};

class symbol_versions {
public:
    // Decodes the tables for a symbol table of `symbols` entries.  Throws
    // elf_error as version_definitions does, for a versym table outside the
    // file or too small, or a symbol whose index has neither a definition
    // nor a need.
    symbol_versions(const elf_file &file, const version_tables &tables, std::size_t symbols);
    // The same, with the chains decoded already (shared with other symbol
    // tables); versym is the symbol table's own, absent when empty.  The
    // loader reads versym only where there are chains: without verdef and
    // verneed, the symbols have no versions.
    symbol_versions(const elf_file &file, std::shared_ptr<const version_definitions> definitions,
                    const extent &versym, std::size_t symbols);

    bool present() const { return present_; }
    symbol_version of(std::size_t symbol) const; // symbol < the count given
    // Every definition and need, in the order of their tables.
    const std::vector<version_record> &records() const { return definitions_->records(); }
    const std::vector<elf_error> &miscounted() const { return definitions_->miscounted(); }

private:
    version_view entries_; // of versym alone
    bool present_ = false;
    std::shared_ptr<const version_definitions> definitions_;
};

} // namespace elfhash::cli

#endif
