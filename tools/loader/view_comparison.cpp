// SPDX-License-Identifier: MIT
#include "view_comparison.hpp"

namespace elfhash::cli {

// Holds one section header against the loader's view of the same table and appends a disagreement
// to the caller's vector for each compared field that differs. Equal fields add nothing, which is
// how linked() knows that a section agrees in full: the vector has not grown.
void view_comparison::type(const section &s, std::uint32_t want, const region &loader)
{
    if (s.type != want)
        add(disagreement::field::type, disagreement::role::table, s, s.type, want, loader);
}

void view_comparison::offset(const section &s, const extent &e, disagreement::role of)
{
    if (s.offset != e.offset)
        add(disagreement::field::offset, of, s, s.offset, e.offset, e.where);
}

void view_comparison::address(const section &s, const extent &e, disagreement::role of)
{
    if (s.address != e.address)
        add(disagreement::field::address, of, s, s.address, e.address, e.where);
}

void view_comparison::size(const section &s, const extent &e, disagreement::role of)
{
    if (s.size != e.size)
        add(disagreement::field::size, of, s, s.size, e.size, e.where);
}

bool view_comparison::linked(const section &from, disagreement::role of, std::uint32_t type,
                             extent &e, section &to)
{
    // Link 0 means no section. On this path `to` is left as it was, so a caller must test the
    // result before using it.
    if (from.link == 0 || from.link >= file_.section_count()) {
        add(disagreement::field::link, of, from, from.link, 0, e.where);
        return false;
    }
    const std::size_t before = found_.size();
    to = file_.section_at(from.link);
    if (to.type != type)
        add(disagreement::field::type, of, to, to.type, type, e.where, from.index);
    offset(to, e, of);
    address(to, e, of);
    size(to, e, of);
    // Done last, because the comparisons above record e.where as the loader's name for the table.
    if (found_.size() == before)
        e.where = region::section(to.index);
    return true;
}

} // namespace elfhash::cli
