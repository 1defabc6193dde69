// SPDX-License-Identifier: MIT
// How much of the bytes from a file a report shows.  Names, versions and
// the files versions are needed from are printed whole up to
// name_print_limit characters, escapes included, and cut there, followed by
// their length: so no line of a report passes about 9 KiB, whatever its
// bytes.  And one that a table's report has printed already is cut at
// repeat_print_limit characters where it comes again, "as above": so a
// report whose symbols share one long name or version stays a small
// multiple of the file's size, however many share it.
#ifndef ELFHASH_TOOLS_REPORT_SHOWN_BYTES_HPP
#define ELFHASH_TOOLS_REPORT_SHOWN_BYTES_HPP

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

namespace elfhash::cli {

constexpr std::size_t name_print_limit = 4096, repeat_print_limit = 64;

struct shown_bytes {
    std::string_view whole;
    std::size_t shown = 0; // of the bytes
    bool repeated = false; // cut at repeat_print_limit, as printed before

    std::string_view part() const { return whole.substr(0, shown); }
    bool cut() const { return shown < whole.size(); }
};

// The bytes, cut at name_print_limit characters.
shown_bytes shown(std::string_view bytes);

// What follows the part shown of cut bytes: "... (5000 bytes)", or with
// of = "version of ", "... (version of 131072 bytes, as above)".
std::string cut_note(const shown_bytes &b, std::string_view of = {});

// The part shown, escaped, and the note if cut: "abc", "aaa... (5000 bytes)".
std::string shown_text(const shown_bytes &b, std::string_view of = {});

// The long names and versions that a table's report has printed, by where
// their bytes are in the file.
class shown_before {
public:
    // As shown() has them the first time; cut at repeat_print_limit
    // characters after, if their printed form passes that.
    shown_bytes show(std::string_view bytes);

private:
    std::unordered_set<const char *> printed_;
};

} // namespace elfhash::cli

#endif
