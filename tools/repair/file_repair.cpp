// SPDX-License-Identifier: MIT
#include "file_repair.hpp"

#include "file_tables.hpp"
#include "lookup_rule.hpp"

#include <algorithm>
#include <set>

namespace elfhash::cli {

namespace {

bool overlap(std::uint64_t offset, std::uint64_t size, const extent &e)
{
    return offset < e.offset + e.size && e.offset < offset + size;
}

// Throws elf_error if the bytes a rebuild changes lie in another table, or
// in a symbol or string table: the room a section's size gives a table is
// only as good as the section headers.
void require_own(const found_table &rebuilt, std::uint64_t size, const file_tables &tables)
{
    const extent &e = rebuilt.table->header();
    for (const found_table &f : tables.all()) {
        const symbol_table &symbols = f.table->symbols();
        for (const extent *other : {&f.table->header(), &symbols.table(), &symbols.strings().where})
            if (other != &e && overlap(e.offset, size, *other))
                throw elf_error(e, ": rebuilt, it would take bytes of ", other->where,
                                " that its section says are its own");
    }
}

} // namespace

file_repair::file_repair(const elf_file &file)
{
    file_tables found(file);
    for (const found_table &f : found.all()) {
        const extent &e = f.table->header();
        table t{f.id, {}, e.offset, {}, {}};
        t.fix.before = f.table->check(returnable);
        if (t.fix.before.unreachable.empty()) {
            t.fix.what = table_fix::outcome::already_sound;
        } else if (!f.id.loaders_use) {
            t.fix.what = table_fix::outcome::left_alone;
        } else {
            extent room = e;
            room.size = f.room;
            const unsigned char *own = file.contents(room);
            t.original.assign(own, own + room.size);
            t.rebuilt = t.original;
            t.fix.refusal = f.table->rebuild(returnable, t.rebuilt.data(), room.size);
            if (t.fix.refusal) {
                t.fix.what = table_fix::outcome::refused;
                t.rebuilt.clear();
                t.original.clear();
            } else {
                // Only the bytes up to the last one that changes are
                // written: a room past the table's own is the section's word.
                t.fix.what = table_fix::outcome::fixed;
                std::size_t end = 0;
                for (std::size_t k = 0; k < t.rebuilt.size(); ++k) {
                    if (t.rebuilt[k] != t.original[k]) {
                        ++t.fix.bytes_changed;
                        end = k + 1;
                    }
                }
                t.rebuilt.resize(end);
                t.original.resize(end);
                require_own(f, end, found);
            }
        }
        tables_.push_back(std::move(t));
    }
}

bool file_repair::changes() const
{
    return std::any_of(tables_.begin(), tables_.end(),
                       [](const table &t) { return t.fix.what == table_fix::outcome::fixed; });
}

void file_repair::apply(std::vector<unsigned char> &bytes) const
{
    // Tables do not share bytes (file_tables refuses those that do), so
    // each is written whole.
    for (const table &t : tables_)
        std::copy(t.rebuilt.begin(), t.rebuilt.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(t.offset));
}

void file_repair::check_result(const unsigned char *bytes, std::size_t size)
{
    const elf_file result(bytes, size);
    file_tables after(result);
    for (table &t : tables_) {
        if (t.fix.what != table_fix::outcome::fixed)
            continue;
        auto same = std::find_if(after.all().begin(), after.all().end(), [&](const found_table &f) {
            return f.id.format == t.id.format && f.table->header().offset == t.offset;
        });
        if (same == after.all().end())
            throw elf_error("the table rebuilt at offset " + str(t.offset) +
                            " is not a table of the result");
        const table_report now = same->table->check(returnable);
        std::set<std::size_t> missed;
        for (const unreachable_symbol &s : now.unreachable)
            missed.insert(s.index);
        t.fix.still_unreachable = now.unreachable.size();
        t.fix.made_reachable = static_cast<std::size_t>(
            std::count_if(t.fix.before.unreachable.begin(), t.fix.before.unreachable.end(),
                          [&](const unreachable_symbol &s) { return missed.count(s.index) == 0; }));
    }
}

} // namespace elfhash::cli
