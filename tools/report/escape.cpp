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

// The length of the UTF-8 sequence at s[i], or 0 if none starts there.
std::size_t utf8_sequence(std::string_view s, std::size_t i)
{
    // The cast keeps bytes from 0x80 up from turning negative where char is signed. The caller
    // must pass i below s.size().
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80)
        return 1;
    std::size_t n;
    std::uint32_t least; // the smallest code point of this length: no overlong forms
    std::uint32_t cp;
    // The lead byte's high bits give the length and its low bits start the code point. For c3 a9,
    // cp starts at 3 and becomes 3 << 6 | 0x29 = 0xe9.
    if ((c & 0xe0) == 0xc0) {
        n = 2, least = 0x80, cp = c & 0x1fu;
    } else if ((c & 0xf0) == 0xe0) {
        n = 3, least = 0x800, cp = c & 0x0fu;
    } else if ((c & 0xf8) == 0xf0) {
        n = 4, least = 0x10000, cp = c & 0x07u;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // counts as invalid.
    if (s.size() - i < n)
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80)
            return 0;
        cp = cp << 6 | (byte(i + k) & 0x3fu);
    }
    // c0 80 decodes to 0, below the least of 0x80, and is refused as overlong.
    if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return n;
}

// The characters printable() makes of a byte.
std::size_t printed_width(unsigned char c)
{
    return c == '\\' ? 2 : c >= 0x20 && c < 0x7f ? 1 : 4;
}

} // namespace

std::string printable(std::string_view bytes)
{
    std::string out;
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += ch;
        } else {
            out += "\\x";
            hex_byte(out, c);
        }
    }
    return out;
}

std::size_t printable_prefix(std::string_view bytes, std::size_t characters)
{
    std::size_t i = 0;
    for (std::size_t used = 0; i < bytes.size(); ++i) {
        used += printed_width(static_cast<unsigned char>(bytes[i]));
        // An escape is never split: "a" and a newline in 4 characters need 1 + 4 = 5, so only the
        // "a" fits.
        if (used > characters)
            break;
    }
    return i;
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
