// SPDX-License-Identifier: MIT
#include "shown_bytes.hpp"

#include "escape.hpp"

namespace elfhash::cli {

shown_bytes shown(std::string_view bytes)
{
    // The limit counts printed characters, escapes included, while the field holds a number of
    // bytes.
    return {bytes, printable_prefix(bytes, name_print_limit), false};
}

std::string cut_note(const shown_bytes &b, std::string_view of)
{
    return "... (" + std::string(of) + std::to_string(b.whole.size()) + " bytes" +
           (b.repeated ? ", as above" : "") + ")";
}

std::string shown_text(const shown_bytes &b, std::string_view of)
{
    return printable(b.part()) + (b.cut() ? cut_note(b, of) : "");
}

shown_bytes shown_before::show(std::string_view bytes)
{
    const std::size_t short_part = printable_prefix(bytes, repeat_print_limit);
    // The length test comes first, so short names are not recorded. The set holds addresses: equal
    // text at two places in the file counts as two names, each printed at full length once.
    if (short_part == bytes.size() || printed_.insert(bytes.data()).second)
        return shown(bytes);
    return {bytes, short_part, true};
}

} // namespace elfhash::cli
