// SPDX-License-Identifier: MIT
#include "ar_archive.hpp"

#include "elf_error.hpp"
#include "elf_file.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace elfhash::cli {

namespace {

// Recognises an ar archive by its magic and walks it from header to header, counting ordinary
// members and those whose bytes begin as ELF. The walk trusts no size until it has been checked
// against the bytes left, so a damaged header ends it with elf_error, not a partial count.
// read_archive reads the magic without a length check, so is_ar_archive must have accepted the
// same bytes first.
constexpr std::size_t header_size = 60, name_size = 16, size_at = 48, size_digits = 10;

// The linker's members: the symbol index ("/", "/SYM64/", BSD's
// "__.SYMDEF") and the table of long names ("//").
bool linker_member(std::string_view name)
{
    return name == "/" || name == "//" || name == "/SYM64/" || name.substr(0, 9) == "__.SYMDEF";
}

std::string_view trimmed(std::string_view s)
{
    // A field of nothing but spaces gives an empty view, which the size check then refuses.
    const std::size_t end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

} // namespace

bool is_ar_archive(const unsigned char *bytes, std::size_t n)
{
    return n >= ar_magic_size &&
           (std::memcmp(bytes, "!<arch>\n", ar_magic_size) == 0 ||
            std::memcmp(bytes, "!<thin>\n", ar_magic_size) == 0);
}

archive_contents read_archive(const unsigned char *data, std::size_t size)
{
    archive_contents a;
    a.thin = std::memcmp(data, "!<thin>\n", ar_magic_size) == 0;
    const char *text = reinterpret_cast<const char *>(data);
    for (std::size_t at = ar_magic_size; at < size;) {
        if (size - at < header_size)
            throw elf_error("truncated archive: the member header at " + hex_address(at) +
                            " has " + str(size - at) + " of its " + str(header_size) + " bytes");
        const std::string_view header(text + at, header_size);
        if (header.substr(58) != "`\n")
            throw elf_error("the archive member header at " + hex_address(at) +
                            " does not end in `\\n");
        const std::string_view digits = trimmed(header.substr(size_at, size_digits));
        std::uint64_t bytes = 0;
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            throw elf_error("the archive member header at " + hex_address(at) + " gives no size");
        // The field holds at most ten digits, so the sum stays below 10^10 and cannot overflow.
        for (char c : digits)
            bytes = bytes * 10 + static_cast<std::uint64_t>(c - '0');
        const std::string_view name = trimmed(header.substr(0, name_size));
        const std::size_t start = at + header_size;
        // A thin archive keeps the bytes of its linker's members alone.
        const bool linker = linker_member(name);
        // For a thin archive's ordinary member the stated size describes bytes kept elsewhere;
        // stepping over them here would miss the next header.
        const std::uint64_t kept = a.thin && !linker ? 0 : bytes;
        // Compared by subtraction, which cannot wrap: a whole header fitted, so start is at most
        // size.
        if (kept > size - start)
            throw elf_error("truncated archive: the member at " + hex_address(at) + " has " +
                            str(bytes) + " bytes, past the end of the file at " +
                            hex_address(size));
        if (!linker) {
            ++a.members;
            // A BSD long name, "#1/LEN", comes first in the member's bytes.
            std::uint64_t skip = 0;
            // With "#1/20" the magic is looked for 20 bytes in. Digits stop counting once skip
            // exceeds kept, so a long number cannot overflow.
            if (name.substr(0, 3) == "#1/")
                for (char c : name.substr(3))
                    if (c >= '0' && c <= '9' && skip <= kept)
                        skip = skip * 10 + static_cast<std::uint64_t>(c - '0');
            if (!a.thin && kept >= skip + 4 && magic_of(data + start + skip, 4) == magic::elf)
                ++a.elf_members;
        }
        at = start + static_cast<std::size_t>(kept);
        // A member at 8 with 5 bytes starts at 68 and ends at 73, so the next header is at 74.
        // After a last member without padding, this passes size and ends the loop.
        at += at & 1; // padded to an even offset
    }
    return a;
}

} // namespace elfhash::cli
