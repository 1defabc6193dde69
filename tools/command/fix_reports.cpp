// SPDX-License-Identifier: MIT
#include "fix_reports.hpp"

#include "exit_status.hpp"
#include "file_repair.hpp"
#include "file_replacement.hpp"

#include <algorithm>
#include <vector>

namespace elfhash::cli {

void fix_tables(const std::string &path, const input_file &in, const elf_file &file,
                const options &o, printer &p, run_totals &t)
{
    file_repair repair(file);
    bool replaced = false;
    if (repair.changes()) {
        // A dry run refuses what the write would refuse, and checks the
        // result in a copy of its own.
        file_replacement target(path, in.descriptor(), in.status());
        auto check = [&](const unsigned char *bytes, std::size_t size) {
            in.require_unchanged();
            repair.check_result(bytes, size);
        };
        if (o.dry_run) {
            std::vector<unsigned char> copy(in.data(), in.data() + in.size());
            repair.apply(copy);
            check(copy.data(), copy.size());
        } else {
            std::vector<byte_patch> patches; // in file order, as the tables are
            for (const file_repair::table &r : repair.tables())
                if (r.fix.what == table_fix::outcome::fixed)
                    patches.push_back({r.offset, r.rebuilt.size(), r.rebuilt.data(), r.original.data()});
            target.replace(in.data(), in.size(), patches, check);
            replaced = true;
        }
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
    if (repair.tables().empty()) {
        ++t.without_table;
        if (!o.quiet)
            p.no_table(path);
    }
}

} // namespace elfhash::cli
