// SPDX-License-Identifier: MIT
#include "printer.hpp"

#include <algorithm>

namespace elfcheck {

// Adds another run's counts into this one. The lookup flag is not merged, so the left side keeps
// its own.
run_totals &run_totals::operator+=(const run_totals &t)
{
    files += t.files;
    tables += t.tables;
    sound += t.sound;
    unsound += t.unsound;
    disagreements += t.disagreements;
    found += t.found;
    missed += t.missed;
    unusable += t.unusable;
    without_table += t.without_table;
    skipped += t.skipped;
    // Statuses are not summed: 0 and 2 give 2, in either order.
    status = std::max(status, t.status);
    return *this;
}

std::unique_ptr<printer> make_printer(const options &o, sink &out)
{
    if (o.format == options::json)
        return make_json_printer(o.stats, out);
    return make_text_printer(o.stats, out);
}

} // namespace elfcheck
