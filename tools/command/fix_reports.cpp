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
    if (repair.changes()) {
        // The copy is what was read: the mapping shows whatever the file
        // holds by the time a page is touched.
        std::vector<unsigned char> copy(in.data(), in.data() + in.size());
        in.require_unchanged();
        repair.apply(copy);
        // A dry run stops short of the write, having refused what the write
        // would refuse.
        file_replacement target(path, in.descriptor(), in.status());
        if (!o.dry_run) {
            std::vector<original_bytes> differs;
            for (const file_repair::table &r : repair.tables())
                if (!r.original.empty())
                    differs.push_back({r.offset, r.original.data(), r.original.size()});
            target.replace(copy.data(), copy.size(), differs);
        }
    }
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
