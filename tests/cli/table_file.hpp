// SPDX-License-Identifier: MIT
// A shared object written in memory with one symbol hash table over its
// symbols (.dynstr, .dynsym, then the table: sections 1, 2 and 3), opened
// as the check opens a table a section describes, for the tests of the
// table formats.
#ifndef ELFHASH_TESTS_CLI_TABLE_FILE_HPP
#define ELFHASH_TESTS_CLI_TABLE_FILE_HPP

#include "elf_writer.hpp"
#include "error_text.hpp"

#include "dynamic_segment.hpp"
#include "elf_file.hpp"
#include "gnu_table.hpp"
#include "mips_xhash_table.hpp"
#include "string_table.hpp"
#include "symbol_table.hpp"
#include "symbol_versions.hpp"
#include "sysv_table.hpp"
#include "table_formats.hpp"
#include "work_budget.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace elfhash_test {

// The symbols a lookup can ask for, as the tests have them: those that are
// not local, with a value; the same compared.  (Which symbols loaders look
// up is the loader layer's rule; a table must find whichever it is given.)
inline bool looked_for(const elfhash::cli::symbol_table &s, std::size_t i)
{
    return i != 0 && (s.info(i) >> 4) != 0 && s.value(i) != 0;
}
inline unsigned char looked_for_class(const elfhash::cli::symbol_table &s, std::size_t i)
{
    return looked_for(s, i) ? elfhash::cli::class_compared | elfhash::cli::class_wanted : 0;
}
inline constexpr elfhash::cli::check_rule wanted{looked_for_class, looked_for};

inline std::vector<std::string> names_of(const std::vector<symbol_def> &syms)
{
    std::vector<std::string> names{""};
    for (const symbol_def &s : syms)
        names.push_back(s.name);
    return names;
}

class table_file {
public:
    // table: the contents of section 3, of this format; entsize its sh_entsize.
    // dynamic: the entries of a dynamic segment, if the file is to have one.
    table_file(const encoding &e, std::uint16_t machine, const std::vector<symbol_def> &syms,
               elfhash::cli::hash_format format, const bytes &table, std::uint64_t entsize = 4,
               const std::vector<std::pair<std::uint64_t, std::uint64_t>> &dynamic = {})
        : data_(write(e, machine, syms, format, table, entsize, dynamic)),
          file_(data_.data(), data_.size()),
          strings_(file_, extent_of(file_.section_at(1))), versions_(file_, {}, 0),
          symbols_(file_, extent_of(file_.section_at(2)), strings_, versions_),
          dynamic_(file_), budget_(data_.size()), format_(format)
    {
        budget_.allow_symbols(symbols_.size());
    }

    const elfhash::cli::elf_file &file() const { return file_; }
    const elfhash::cli::symbol_table &symbols() const { return symbols_; }
    // None: the file has no program headers.
    const elfhash::cli::dynamic_segment &dynamic() const { return dynamic_; }
    // The table's extent, as the section headers give it.
    elfhash::cli::extent table() const
    {
        elfhash::cli::extent t = extent_of(file_.section_at(3));
        t.where = elfhash::cli::region::table_section(3, format_);
        return t;
    }
    std::unique_ptr<elfhash::cli::hash_table> open()
    {
        return elfhash::cli::format_row(format_).open(file_, table(), symbols_, budget_);
    }
    // Why opening or checking the table fails, or "no error".
    std::string refusal()
    {
        return error_of([&] { open()->check(wanted); });
    }
    // The table's rebuild, over a copy of its bytes, and why it cannot be
    // rebuilt, if it cannot.
    struct rebuilt {
        bytes table;
        std::optional<elfhash::cli::rebuild_refusal> refusal;
    };
    rebuilt rebuild()
    {
        const elfhash::cli::extent t = table();
        const unsigned char *at = file_.contents(t);
        rebuilt r{bytes(at, at + t.size), std::nullopt};
        r.refusal = open()->rebuild(looked_for, r.table.data(), t.size);
        return r;
    }

private:
    static bytes write(const encoding &e, std::uint16_t machine,
                       const std::vector<symbol_def> &syms, elfhash::cli::hash_format format,
                       const bytes &table, std::uint64_t entsize,
                       const std::vector<std::pair<std::uint64_t, std::uint64_t>> &dynamic)
    {
        elf_writer w(e, machine);
        symbol_contents c = symbols_of(e, syms);
        w.add_section({".dynstr", sht_strtab, 0, 0, 0x1000, 0, c.strings, {}, {}});
        w.add_section({".dynsym", sht_dynsym, 1, 1, 0x2000, e.is64 ? 24u : 16u, c.symbols, {}, {}});
        switch (format) {
        case elfhash::cli::hash_format::sysv:
            w.add_section({".hash", sht_hash, 2, 0, 0x3000, entsize, table, {}, {}});
            break;
        case elfhash::cli::hash_format::gnu:
            w.add_section({".gnu.hash", sht_gnu_hash, 2, 0, 0x3000, 0, table, {}, {}});
            break;
        case elfhash::cli::hash_format::mips_xhash:
            w.add_section({".MIPS.xhash", sht_mips_xhash, 2, 0, 0x3000, 0, table, {}, {}});
            break;
        case elfhash::cli::hash_format::count_: break;
        }
        if (!dynamic.empty()) {
            bytes array;
            for (const auto &[tag, value] : dynamic) {
                e.append_address(array, tag);
                e.append_address(array, value);
            }
            std::uint64_t at = w.place(array);
            w.add_segment({pt_load, at, 0x10000, array.size()});
            w.add_segment({pt_dynamic, at, 0x10000, array.size()});
        }
        return w.finish();
    }

    bytes data_;
    elfhash::cli::elf_file file_;
    elfhash::cli::string_table strings_;
    elfhash::cli::symbol_versions versions_;
    elfhash::cli::symbol_table symbols_;
    elfhash::cli::dynamic_segment dynamic_;
    elfhash::cli::work_budget budget_;
    elfhash::cli::hash_format format_;
};

// The symbols a walk meets, in its order, and the walk.
struct met {
    std::vector<std::size_t> symbols;
    elfhash::cli::name_walk walk;
};
inline met walk_of(const elfhash::cli::hash_table &t, const std::string &name,
                   std::size_t stop_after = 1)
{
    met m;
    m.walk = t.walk(name, [&](std::size_t i) {
        m.symbols.push_back(i);
        return m.symbols.size() < stop_after;
    });
    return m;
}

} // namespace elfhash_test

#endif
