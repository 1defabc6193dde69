// SPDX-License-Identifier: MIT
#include "file_repair.hpp"

#include "file_tables.hpp"
#include "lookup_rule.hpp"
#include "table_check.hpp"

#include <algorithm>
#include <set>
#include <variant>

namespace elfhash::cli {

namespace {

// A symbol that the walk of its name meets, but whose lookup stops first at
// another symbol of the name.
bool stops_earlier(const unreachable_symbol &s)
{
    return s.reason == miss_reason::ended_earlier || s.reason == miss_reason::taken_earlier;
}

// A symbol that its version's record hides from every lookup, whatever
// the table.
bool hidden_by_version(const unreachable_symbol &s)
{
    return s.reason == miss_reason::version_hash_wrong || s.reason == miss_reason::version_base;
}

// A miss that no rebuild of the table changes.
bool beyond_the_table(const unreachable_symbol &s)
{
    return stops_earlier(s) || hidden_by_version(s);
}

bool overlap(std::uint64_t offset, std::uint64_t size, const extent &e)
{
    return offset < e.offset + e.size && e.offset < offset + size;
}

// Throws elf_error if bytes a fix changes lie in a table but their own
// (own, if any), or in a symbol or string table: the room a section's size
// gives a table is only as good as the section headers, and a crafted file
// may put a version record anywhere.
void require_own(std::uint64_t offset, std::uint64_t size, const extent *own,
                 const file_tables &tables)
{
    for (const found_table &f : tables.all()) {
        const symbol_table &symbols = f.table->symbols();
        for (const extent *other : {&f.table->header(), &symbols.table(), &symbols.strings().where})
            if (other != own && overlap(offset, size, *other))
                throw elf_error("the bytes at offset " + str(offset) +
                                    " that --fix would write lie in ",
                                other->where);
    }
}

} // namespace

file_repair::file_repair(const elf_file &file, const needed_files *needed,
                         const thread_share &threads)
    : base_(file.contents(extent{0, file.size(), 0, 0, {}})), threads_(threads),
      found_(file, threads), disagreements_(found_.disagreements())
{
    const file_tables &found = found_;
    unwalkable_ = found.unwalkable();
    for (const found_table &f : found.all()) {
        const extent &e = f.table->header();
        table t{f.id, {}, e.offset, {}, {}};
        std::variant<table_report, unwalkable_table> checked = check_walkable(*f.table, f.id);
        if (auto *u = std::get_if<unwalkable_table>(&checked)) {
            unwalkable_.push_back(std::move(*u));
            continue;
        }
        t.fix.before = std::move(std::get<table_report>(checked));
        const std::vector<unreachable_symbol> &missed = t.fix.before.unreachable;
        if (missed.empty()) {
            t.fix.what = table_fix::outcome::already_sound;
        } else if (!f.id.loaders_use) {
            t.fix.what = table_fix::outcome::left_alone;
        } else if (std::all_of(missed.begin(), missed.end(), beyond_the_table)) {
            // The walks meet every symbol: only the order of the symbols of
            // one name, which is the linker's, or their versions' records
            // keep a lookup from some.
            t.fix.what = table_fix::outcome::refused;
            auto stop = std::find_if(missed.begin(), missed.end(), stops_earlier);
            t.fix.refusal =
                stop != missed.end()
                    ? rebuild_refusal{rebuild_refusal::reason::stops_earlier, stop->index,
                                      stop->stopped_at}
                    : rebuild_refusal{rebuild_refusal::reason::version_record, missed[0].index};
        } else {
            extent room = e;
            room.size = f.room;
            const unsigned char *own = file.contents(room);
            t.original.assign(own, own + room.size);
            t.rebuilt = t.original;
            t.fix.refusal = f.table->rebuild(wanted, t.rebuilt.data(), room.size);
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
                require_own(e.offset, end, &e, found);
            }
        }
        tables_.push_back(std::move(t));
    }
    for (const wrong_version_hash &w : found.version_hashes()) {
        versions_.push_back(fix_of(file, w, needed));
        if (!versions_.back().refusal)
            require_own(versions_.back().offset, 4, nullptr, found);
    }

    for (const table &t : tables_)
        if (!t.rebuilt.empty())
            changes_.push_back({t.offset, t.rebuilt.size(), t.rebuilt.data(), t.original.data()});
    for (const version_hash_fix &v : versions_)
        if (!v.refusal)
            changes_.push_back({v.offset, 4, v.bytes, v.original});
    std::sort(changes_.begin(), changes_.end(),
              [](const change &a, const change &b) { return a.offset < b.offset; });
    for (std::size_t k = 1; k < changes_.size(); ++k)
        if (changes_[k].offset < changes_[k - 1].offset + changes_[k - 1].size)
            throw elf_error("the bytes at offset " + str(changes_[k].offset) +
                            " would be fixed twice over: a version record in a hash table");
}

void file_repair::apply(std::vector<unsigned char> &bytes) const
{
    for (const change &c : changes_)
        std::copy(c.bytes, c.bytes + c.size, bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
}

void file_repair::check_result(const unsigned char *bytes, std::size_t size)
{
    // A fix that does not hold in the file as it is to be (its bytes were
    // also another structure's, as only a crafted file has them) stops the
    // file from being written.
    const elf_file result(bytes, size);
    file_tables after(result, threads_);
    // The result's disagreements, which a table's fix may change (the size
    // the loader reads of it), reported in the file's own words: the
    // result's names are the file's bytes, at the same offsets.
    auto alike = [](const disagreement &a, const disagreement &b) {
        return a.what == b.what && a.of == b.of && a.section.index == b.section.index &&
               a.linked_from == b.linked_from && a.section_value == b.section_value &&
               a.loader_value == b.loader_value;
    };
    disagreements_.clear();
    for (const disagreement &d : after.disagreements()) {
        auto known = std::find_if(found_.disagreements().begin(), found_.disagreements().end(),
                                  [&](const disagreement &b) { return alike(d, b); });
        if (known != found_.disagreements().end()) {
            disagreements_.push_back(*known);
            continue;
        }
        disagreement moved = d;
        const auto *name = reinterpret_cast<const unsigned char *>(d.section.name.data());
        moved.section.name =
            name >= bytes && name < bytes + size
                ? std::string_view(reinterpret_cast<const char *>(base_ + (name - bytes)),
                                   d.section.name.size())
                : std::string_view();
        disagreements_.push_back(moved);
    }
    for (version_hash_fix &v : versions_) {
        if (v.refusal)
            continue;
        v.still_wrong = std::any_of(after.version_hashes().begin(), after.version_hashes().end(),
                                    [&](const wrong_version_hash &w) {
                                        return w.record.offset == v.wrong.record.offset;
                                    });
        if (v.still_wrong)
            throw elf_error(v.wrong.record.table, ": the hash of the version record at offset " +
                                                      str(v.wrong.record.offset) +
                                                      " is wrong still once it is fixed: its bytes "
                                                      "are its name's too");
    }
    for (table &t : tables_) {
        auto same = std::find_if(after.all().begin(), after.all().end(), [&](const found_table &f) {
            return f.id.format == t.id.format && f.table->header().offset == t.offset;
        });
        if (same == after.all().end())
            throw elf_error("the table at offset " + str(t.offset) +
                            " is not a table of the result");
        const table_report now = check_table(*same->table);
        std::set<std::size_t> missed;
        if (t.fix.what != table_fix::outcome::fixed) {
            // Every table is checked, not only those rebuilt: a version's
            // hash fixed changes which symbols lookups take from them all.
            std::set<std::size_t> before;
            for (const unreachable_symbol &s : t.fix.before.unreachable)
                before.insert(s.index);
            for (const unreachable_symbol &s : now.unreachable)
                if (before.count(s.index) == 0)
                    throw elf_error(same->table->header(),
                                    ": once the file is fixed, it misses symbol " + str(s.index) +
                                        ", which it did not miss before: the fix does not hold");
            continue;
        }
        for (const unreachable_symbol &s : now.unreachable) {
            if (!beyond_the_table(s))
                throw elf_error(same->table->header(), ": rebuilt, it misses symbol " +
                                                           str(s.index) +
                                                           " still: the fix does not hold");
            missed.insert(s.index);
        }
        t.fix.still_unreachable = now.unreachable.size();
        t.fix.made_reachable = static_cast<std::size_t>(
            std::count_if(t.fix.before.unreachable.begin(), t.fix.before.unreachable.end(),
                          [&](const unreachable_symbol &s) { return missed.count(s.index) == 0; }));
    }
}

} // namespace elfhash::cli
