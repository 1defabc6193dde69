// SPDX-License-Identifier: MIT
#include "debug_file.hpp"

namespace elfhash::cli {

namespace {

// Tells a split debug file by its headers and section names: is_debug_file asks the segments
// first, and looks at the sections only if those do not settle it.
bool segments_hold_nothing(const elf_file &file)
{
    bool any_load = false, load_bytes = false;
    for (std::size_t i = 0; i < file.segment_count(); ++i) {
        segment s = file.segment_at(i);
        if (s.type == pt_dynamic && s.size == 0)
            return true;
        if (s.type == pt_load) {
            any_load = true;
            load_bytes |= s.size != 0;
        }
    }
    // Without any PT_LOAD, as in a relocatable object, the absence of load bytes proves nothing.
    return any_load && !load_bytes;
}

bool sections_hold_only_debug(const elf_file &file)
{
    bool allocated = false, debug = false;
    // Section 0 is the null entry, which describes no section.
    for (std::size_t i = 1; i < file.section_count(); ++i) {
        section s = file.section_at(i);
        if ((s.flags & shf_alloc) != 0 && s.type != sht_note) {
            if (s.type != sht_nobits)
                return false;
            allocated = true;
        }
        std::string_view name = file.name_of(s);
        debug |= name.substr(0, 7) == ".debug_" || name.substr(0, 8) == ".zdebug_";
    }
    return allocated && debug;
}

} // namespace

bool is_debug_file(const elf_file &file)
{
    return segments_hold_nothing(file) || sections_hold_only_debug(file);
}

} // namespace elfhash::cli
