// SPDX-License-Identifier: MIT
#include "unwalkable_table.hpp"

namespace elfhash::cli {

namespace {

bool same_place(const region &a, const region &b)
{
    return a.what == b.what && a.index == b.index && a.address == b.address && a.tag == b.tag &&
           a.format == b.format;
}

} // namespace

unwalkable_table unwalkable_of(const table_id &id, const region &own, const elf_error &e)
{
    unwalkable_table t{id, e.parts()};
    std::vector<elf_error::part> &why = t.why;
    // "hash table in section 4", ": nbucket is zero" is "nbucket is zero".
    if (why.size() >= 2 && why[0].place && same_place(*why[0].place, own) && !why[1].place &&
        why[1].text.rfind(": ", 0) == 0) {
        why[1].text.erase(0, 2);
        why.erase(why.begin());
    }
    return t;
}

} // namespace elfhash::cli
