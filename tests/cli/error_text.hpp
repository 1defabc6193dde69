// SPDX-License-Identifier: MIT
// An elf_error as the unit tests below the printers read it: its text, with
// each place it names in brackets as the fields say it, [section 3],
// [table in section 3, GNU], [segment 1], [dynamic array, segment 2 at
// 0x3000], [DT_HASH at 0x2a8], so that a test holds the words and the
// places of a message without the printers' labels.
#ifndef ELFHASH_TESTS_CLI_ERROR_TEXT_HPP
#define ELFHASH_TESTS_CLI_ERROR_TEXT_HPP

#include "dynamic_tags.hpp"
#include "elf_error.hpp"

#include <cstdio>
#include <functional>
#include <string>

namespace elfhash_test {

inline std::string hex(std::uint64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

inline const char *format_of(elfhash::cli::hash_format f)
{
    switch (f) {
    case elfhash::cli::hash_format::sysv: return "SysV";
    case elfhash::cli::hash_format::gnu: return "GNU";
    case elfhash::cli::hash_format::mips_xhash: return "MIPS xhash";
    case elfhash::cli::hash_format::count_: break;
    }
    return "?";
}

inline std::string text_of(const elfhash::cli::elf_error &e)
{
    using elfhash::cli::region;
    std::string s;
    for (const elfhash::cli::elf_error::part &p : e.parts()) {
        if (!p.place) {
            s += p.text;
            continue;
        }
        const region &r = *p.place;
        switch (r.what) {
        case region::kind::none: s += "[none]"; break;
        case region::kind::section: s += "[section " + std::to_string(r.index) + "]"; break;
        case region::kind::table_section:
            s += "[table in section " + std::to_string(r.index) + ", " + format_of(r.format) + "]";
            break;
        case region::kind::segment: s += "[segment " + std::to_string(r.index) + "]"; break;
        case region::kind::dynamic_array:
            s += "[dynamic array, segment " + std::to_string(r.index) + " at " + hex(r.address) +
                 "]";
            break;
        case region::kind::dynamic_entry:
            s += std::string("[") + elfhash::cli::dt_name(r.tag) + " at " + hex(r.address) + "]";
            break;
        }
    }
    return s;
}

// The message of the elf_error f throws, or "no error".
inline std::string error_of(const std::function<void()> &f)
{
    try {
        f();
    } catch (const elfhash::cli::elf_error &e) {
        return text_of(e);
    }
    return "no error";
}

} // namespace elfhash_test

#endif
