// SPDX-License-Identifier: MIT
#include "escape.hpp"

#include <cstddef>
#include <cstdint>

namespace elfhash::cli {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// Appends two digits, high half first: 0x0a gives "0a", so the width is fixed.
void hex_byte(std::string &out, unsigned char c)
{
    out += hex_digits[c >> 4];
    out += hex_digits[c & 0xf];
}

// The length of the UTF-8 sequence at s[i], or 0 if none starts there; its
// code point in *code.
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::uint32_t *code = nullptr)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) {
        if (code)
            *code = c;
        return 1;
    }
    std::size_t n;
    std::uint32_t least; // the smallest code point of this length: no overlong forms
    std::uint32_t cp;
    if ((c & 0xe0) == 0xc0) {
        n = 2, least = 0x80, cp = c & 0x1fu;
    } else if ((c & 0xf0) == 0xe0) {
        n = 3, least = 0x800, cp = c & 0x0fu;
    } else if ((c & 0xf8) == 0xf0) {
        n = 4, least = 0x10000, cp = c & 0x07u;
    } else {
        return 0;
    }
    if (s.size() - i < n)
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80)
            return 0;
        cp = cp << 6 | (byte(i + k) & 0x3fu);
    }
    if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    if (code)
        *code = cp;
    return n;
}

// Characters a terminal acts on, or that reorder the text around them, and
// so are escaped even where UTF-8 is shown: the C1 controls, the
// bidirectional marks, embeddings, overrides and isolates, and the line and
// paragraph separators.
bool escaped_always(std::uint32_t cp)
{
    return (cp >= 0x80 && cp <= 0x9f) || cp == 0x061c || cp == 0x200e || cp == 0x200f ||
           (cp >= 0x2028 && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
}

unicode_display display = unicode_display::escape;

// The character or byte at s[i] as printable() shows it, appended to out
// (unless null); returns the bytes of s it takes, and adds the bytes it
// shows to *width.
std::size_t show_unit(std::string *out, std::string_view s, std::size_t i, std::size_t *width)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\\' || (c >= 0x20 && c < 0x7f)) {
        *width += c == '\\' ? 2 : 1;
        if (out)
            *out += c == '\\' ? "\\\\" : std::string(1, static_cast<char>(c));
        return 1;
    }
    std::uint32_t cp = 0;
    const std::size_t n =
        c < 0x80 || display == unicode_display::escape ? 0 : utf8_sequence(s, i, &cp);
    const bool character = n > 1 && !escaped_always(cp);
    std::string unit;
    std::size_t taken = n > 1 ? n : 1;
    if (character && display == unicode_display::shown) {
        unit.assign(s, i, n);
    } else if (character && display == unicode_display::hex) {
        unit = "<0x";
        for (std::size_t k = 0; k < n; ++k)
            hex_byte(unit, static_cast<unsigned char>(s[i + k]));
        unit += '>';
    } else {
        // A character is escaped whole, so that a highlight marks it once;
        // outside highlight, one byte at a time, each as it is.
        if (display != unicode_display::highlight)
            taken = 1;
        for (std::size_t k = 0; k < taken; ++k) {
            unit += "\\x";
            hex_byte(unit, static_cast<unsigned char>(s[i + k]));
        }
        if (display == unicode_display::highlight)
            unit = "\033[31m" + unit + "\033[0m";
    }
    *width += unit.size();
    if (out)
        *out += unit;
    return taken;
}

} // namespace

void display_unicode(unicode_display d)
{
    display = d;
}

std::string printable(std::string_view bytes)
{
    std::string out;
    std::size_t width = 0;
    for (std::size_t i = 0; i < bytes.size();)
        i += show_unit(&out, bytes, i, &width);
    return out;
}

std::size_t printable_prefix(std::string_view bytes, std::size_t characters)
{
    std::size_t i = 0;
    for (std::size_t used = 0; i < bytes.size();) {
        const std::size_t taken = show_unit(nullptr, bytes, i, &used);
        if (used > characters)
            break;
        i += taken;
    }
    return i;
}

std::string unescaped(std::string_view printed)
{
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string out;
    for (std::size_t i = 0; i < printed.size(); ++i) {
        const std::string_view rest = printed.substr(i);
        if (rest.substr(0, 2) == "\\\\") {
            out += '\\';
            ++i;
        } else if (rest.size() >= 4 && rest.substr(0, 2) == "\\x" && digit(rest[2]) >= 0 &&
                   digit(rest[3]) >= 0) {
            out += static_cast<char>(digit(rest[2]) * 16 + digit(rest[3]));
            i += 3;
        } else {
            out += printed[i];
        }
    }
    return out;
}

bool valid_utf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = utf8_sequence(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string json_string(std::string_view bytes)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const std::size_t n = utf8_sequence(bytes, i);
        if (n == 0) {
            out += "\xef\xbf\xbd"; // U+FFFD
            // Moves on one byte only, so valid text after a broken sequence survives: e2 82 41
            // gives two U+FFFD and then "A".
            ++i;
        } else if (n > 1) {
            out.append(bytes, i, n);
            i += n;
        } else {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20 || c == 0x7f) {
                out += "\\u00";
                hex_byte(out, c);
            } else {
                out += static_cast<char>(c);
            }
            ++i;
        }
    }
    return out + '"';
}

std::string hex_bytes(std::string_view bytes)
{
    std::string out;
    out.reserve(2 * bytes.size());
    for (char c : bytes)
        hex_byte(out, static_cast<unsigned char>(c));
    return out;
}

} // namespace elfhash::cli
