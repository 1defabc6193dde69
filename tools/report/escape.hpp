// SPDX-License-Identifier: MIT
// Bytes from a file or the command line, made safe to print: as the text
// output shows them, and as JSON strings.  Every escape the command makes
// is made here.
#ifndef ELFHASH_TOOLS_REPORT_ESCAPE_HPP
#define ELFHASH_TOOLS_REPORT_ESCAPE_HPP

#include <cstddef>
#include <string>
#include <string_view>

namespace elfhash::cli {

// How the text shows the characters of names beyond printable ASCII, as
// readelf --unicode= does.  Control characters (C0, DEL, C1) and those that
// reorder the text around them (bidirectional controls, line and paragraph
// separators) are escaped however the rest is shown, as is every byte that
// is not part of valid UTF-8.
enum class unicode_display : unsigned char {
    escape,    // every byte outside printable ASCII as \xHH: the form --lookup takes back
    shown,     // valid UTF-8 as it is, for a terminal or locale of UTF-8
    hex,       // each character as the hex of its bytes: <0xc3a9>
    highlight, // as escape, each escape in red
};

// Sets how printable() shows names from now on; called once, before any
// thread prints.  Until then it escapes.
void display_unicode(unicode_display d);

// Bytes outside printable ASCII become \xHH (or as display_unicode() says),
// and a backslash \\, so that a name shows every byte it has and nothing
// can mess up the terminal.
std::string printable(std::string_view bytes);

// How many of the first bytes printable() shows in at most `characters`
// bytes of its output, escapes included, never cutting a character: a cut
// there keeps a line of any bytes within its bound.
std::size_t printable_prefix(std::string_view bytes, std::size_t characters);

// Undoes the escapes printable() makes: \xHH is that byte, \\ a backslash;
// any other backslash is itself.  So a name copied from the text output is
// the name it shows.
std::string unescaped(std::string_view printed);

// Whether the bytes are UTF-8 as RFC 3629 has it: no overlong forms, no
// surrogates, nothing past U+10FFFF.
bool valid_utf8(std::string_view bytes);

// The bytes as a JSON string, quotes included: those of valid UTF-8 text
// (valid_utf8) as that text, with a quote, a backslash and the control
// characters escaped; any other byte as U+FFFD, so that the string is
// always valid JSON.  A consumer that needs the bytes takes hex_bytes().
std::string json_string(std::string_view bytes);

// The bytes in lowercase hex, two digits each: "636166c3a9".
std::string hex_bytes(std::string_view bytes);

} // namespace elfhash::cli

#endif
