// SPDX-License-Identifier: MIT
#include "fix_reports.hpp"

#include "exit_status.hpp"
#include "file_repair.hpp"
#include "file_replacement.hpp"

#include <algorithm>
#include <vector>

namespace elfhash::cli {

void fix_tables(const std::string &path, int at, const std::string &name, const input_file &in,
                const elf_file &file, const options &o, printer &p, run_totals &t,
                file_identities *met)
{
    file_repair repair(file);
    bool replaced = false;
    if (!repair.changes().empty()) {
        // A dry run refuses what the write would refuse, and checks the
        // result in a copy of its own.
        file_replacement target(at, name, in.descriptor(), in.status(), met);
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
            target.replace(in.data(), in.size(), patches, check);
            replaced = true;
        }
    } else if (std::any_of(repair.tables().begin(), repair.tables().end(), [](const file_repair::table &r) {
                   return r.fix.what == table_fix::outcome::fixed;
               })) {
        // A table rebuilt as it is: the check of the file as it stays says
        // what it misses still.
        repair.check_result(in.data(), in.size());
    }
    // Nothing read of a file that changed meanwhile is reported; the file
    // replaced was held against what was read before its rename.
    if (!replaced)
        in.require_unchanged();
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
                t.status = std::max(t.status, unreachable);
            break;
        case table_fix::outcome::refused:
            ++t.refused;
            t.status = std::max(t.status, unreachable);
            break;
        case table_fix::outcome::left_alone:
            ++t.left_alone;
            break;
        }
        p.fix(path, r.id, r.fix, o.dry_run);
    }
    for (const version_hash_fix &v : repair.versions()) {
        ++t.version_hashes_fixed;
        if (v.still_wrong)
            t.status = std::max(t.status, unreachable);
        p.version_fix(path, v, o.dry_run);
    }
    if (repair.tables().empty()) {
        ++t.without_table;
        if (!o.quiet)
            p.no_table(path);
    }
}

} // namespace elfhash::cli
