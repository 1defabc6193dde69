// SPDX-License-Identifier: MIT
// The section headers held against the dynamic segment: each field of a
// section that tells another story than the loader's view is a
// disagreement.
#ifndef ELFHASH_TOOLS_LOADER_VIEW_COMPARISON_HPP
#define ELFHASH_TOOLS_LOADER_VIEW_COMPARISON_HPP

#include "disagreement.hpp"
#include "elf_file.hpp"
#include "extent.hpp"

#include <cstdint>
#include <vector>

namespace elfhash::cli {

class view_comparison {
public:
    view_comparison(const elf_file &file, std::vector<disagreement> &found)
        : file_(file), found_(found)
    {
    }

    // The section at the address of the table `loader` names is not of
    // the table's type.
    void type(const section &s, std::uint32_t want, const region &loader);
    // The section of a loader's table e, compared field by field.
    void offset(const section &s, const extent &e, disagreement::role of);
    void address(const section &s, const extent &e, disagreement::role of);
    void size(const section &s, const extent &e, disagreement::role of);
    // The section `from` links to, compared with the table the dynamic
    // segment gives, e; an agreeing one names the table in messages from
    // then on.  Returns whether from links to a section at all.
    bool linked(const section &from, disagreement::role of, std::uint32_t type, extent &e,
                section &to);

private:
    section_ref ref(const section &s) const { return {s.index, file_.name_of(s)}; }
    void add(disagreement::field what, disagreement::role of, const section &s,
             std::uint64_t section_value, std::uint64_t loader_value, const region &loader,
             std::size_t linked_from = 0)
    {
        found_.push_back({what, of, ref(s), linked_from, section_value, loader_value, loader});
    }

    const elf_file &file_;
    std::vector<disagreement> &found_;
};

} // namespace elfhash::cli

#endif
