// SPDX-License-Identifier: MIT
#include "fix_reports.hpp"

#include "copy_room.hpp"
#include "exit_status.hpp"
#include "file_repair.hpp"
#include "file_replacement.hpp"
#include "needed_search.hpp"
#include "table_reports.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace elfhash::cli {

void fix_tables(const std::string &path, int at, const std::string &name, const input_file &in,
                const elf_file &file, const options &o, const thread_share &threads, printer &p,
                run_totals &t, file_identities *met, const std::function<void()> &replaced)
{
    const needed_search needed(path, file);
    file_repair repair(file, &needed, threads);
    bool was_replaced = false;
    // What is said after the reports: what would stop the write, which a
    // dry run says after what it would change (a preview of a read-only
    // file is what one asks of a dry run); or what failed once the file was
    // replaced, which is fixed all the same.
    std::exception_ptr said_last;
    if (!repair.changes().empty()) {
        std::optional<file_replacement> target;
        try {
            target.emplace(at, name, in.descriptor(), in.status(), met);
            if (o.dry_run)
                require_room_for_copy(in.descriptor(), in.status());
        } catch (const replace_error &) {
            if (!o.dry_run)
                throw;
            said_last = std::current_exception();
        }
        // A dry run checks the result in a copy of its own.
        auto check = [&](const unsigned char *bytes, std::size_t size) {
            in.require_unchanged();
            repair.check_result(bytes, size);
        };
        if (o.dry_run) {
            std::vector<unsigned char> copy(in.data(), in.data() + in.size());
            repair.apply(copy);
            check(copy.data(), copy.size());
        } else {
            std::vector<byte_patch> patches;
            for (const file_repair::change &c : repair.changes())
                patches.push_back({c.offset, c.size, c.bytes, c.original});
            try {
                target->replace(in.data(), in.size(), patches, check);
            } catch (const replaced_error &) {
                said_last = std::current_exception();
            }
            was_replaced = true;
            replaced();
        }
    } else if (std::any_of(repair.tables().begin(), repair.tables().end(),
                           [](const file_repair::table &r) {
                               return r.fix.what == table_fix::outcome::fixed;
                           })) {
        // A table rebuilt as it is: the check of the file as it stays says
        // what it misses still.
        repair.check_result(in.data(), in.size());
    }
    // Nothing read of a file that changed meanwhile is reported; the file
    // replaced was held against what was read before its rename.
    if (!was_replaced)
        in.require_unchanged();
    // A dry run that would change the file fails, as diff does and the
    // check modes of formatters.
    if (o.dry_run && !repair.changes().empty())
        t.status = std::max(t.status, exit_status::unreachable);
    // What the fixes leave as it was, said first, as --check says it.
    report_file_warnings(path, repair.found(), p);
    const bool unsearched =
        report_file_findings(path, repair.disagreements(), repair.found(), false, p, t);
    for (const file_repair::table &r : repair.tables()) {
        ++t.tables;
        switch (r.fix.what) {
        case table_fix::outcome::already_sound:
            ++t.sound;
            if (o.quiet)
                continue;
            break;
        case table_fix::outcome::fixed:
            ++t.fixed;
            if (r.fix.still_unreachable != 0)
                t.status = std::max(t.status, exit_status::unreachable);
            break;
        case table_fix::outcome::refused:
            ++t.refused;
            t.status = std::max(t.status, exit_status::unreachable);
            break;
        case table_fix::outcome::left_alone:
            ++t.left_alone;
            break;
        }
        p.fix(path, r.id, r.fix, o.dry_run);
    }
    for (const unwalkable_table &u : repair.unwalkable()) {
        ++t.tables;
        ++t.unwalkable;
        t.status = std::max(t.status, unwalkable_status(u.id));
        p.unwalkable(path, u);
    }
    for (const version_hash_fix &v : repair.versions()) {
        ++(v.refusal ? t.version_hashes_refused : t.version_hashes_fixed);
        if (v.still_wrong || v.refusal)
            t.status = std::max(t.status, exit_status::unreachable);
        p.version_fix(path, v, o.dry_run);
    }
    if (repair.tables().empty() && repair.unwalkable().empty()) {
        ++t.without_table;
        if (!o.quiet && !unsearched)
            p.no_table(path);
    }
    if (said_last)
        std::rethrow_exception(said_last);
}

} // namespace elfhash::cli
