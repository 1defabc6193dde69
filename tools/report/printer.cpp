// SPDX-License-Identifier: MIT
#include "printer.hpp"

#include <algorithm>

namespace elfhash::cli {

// Adds up the counts of several runs, gathers report lines into batches for a sink, and picks the
// printer for an output format. Only the counts and the status are merged: the left side's flags
// for the kind of run stay as they were.
run_totals &run_totals::operator+=(const run_totals &t)
{
    files += t.files;
    tables += t.tables;
    sound += t.sound;
    unsound += t.unsound;
    unwalkable += t.unwalkable;
    disagreements += t.disagreements;
    version_hashes += t.version_hashes;
    unneeded_files += t.unneeded_files;
    unsearched += t.unsearched;
    found += t.found;
    missed += t.missed;
    fixed += t.fixed;
    refused += t.refused;
    left_alone += t.left_alone;
    version_hashes_fixed += t.version_hashes_fixed;
    version_hashes_refused += t.version_hashes_refused;
    unusable += t.unusable;
    without_table += t.without_table;
    skipped += t.skipped;
    debug_files += t.debug_files;
    archives += t.archives;
    core_files += t.core_files;
    lookups += t.lookups;
    hashed += t.hashed;
    // The larger value wins, so exit_status must order its values from best to worst.
    status = std::max(status, t.status);
    return *this;
}

void line_batch::line(std::string_view text)
{
    batch_ += text;
    batch_ += '\n';
    // Tested once the whole line is in, so a batch may pass the limit but never splits a line.
    if (batch_.size() >= most)
        done();
}

void line_batch::done()
{
    if (batch_.empty())
        return;
    to_.out(batch_);
    batch_.clear();
}

std::unique_ptr<printer> make_printer(output_format format, bool stats, sink &out)
{
    if (format == output_format::json)
        return make_json_printer(stats, out);
    return make_text_printer(stats, out);
}

} // namespace elfhash::cli
