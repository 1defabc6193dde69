// SPDX-License-Identifier: MIT
// A malformed ELF file: what is wrong, as text and the places it names, in
// order ("the hash tables in ", section 3, " and ", section 4, " overlap").
// The places stay data, so that a printer can name them in its own words
// and a consumer of JSON can tell where the problem is; the first one is
// where it is.
#ifndef ELFHASH_TOOLS_ELF_ELF_ERROR_HPP
#define ELFHASH_TOOLS_ELF_ELF_ERROR_HPP

#include "extent.hpp"
#include "region.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elfhash::cli {

class elf_error : public std::exception {
public:
    struct part {
        std::string text;
        std::optional<region> place; // or the text
    };

    // Each part a string, a region, or an extent (its region).
    template <class... Parts>
    explicit elf_error(const Parts &...parts)
    {
        (add(parts), ...);
    }

    const std::vector<part> &parts() const { return parts_; }
    // The first place the message names, if any.
    const region *where() const
    {
        for (const part &p : parts_)
            if (p.place)
                return &*p.place;
        return nullptr;
    }
    const char *what() const noexcept override { return "malformed ELF file"; }

private:
    void add(std::string_view text) { parts_.push_back({std::string(text), std::nullopt}); }
    void add(const char *text) { add(std::string_view(text)); }
    void add(const std::string &text) { add(std::string_view(text)); }
    void add(const region &r) { parts_.push_back({{}, r}); }
    void add(const extent &e) { add(e.where); }

    std::vector<part> parts_;
};

// Bytes that do not start with the ELF magic: no ELF file at all, rather
// than a broken one.
struct not_elf_error : elf_error {
    not_elf_error() : elf_error("not an ELF file") {}
};

// A number in a message.
inline std::string str(std::uint64_t v)
{
    return std::to_string(v);
}

// An address or a type in a message: "0x2a8".
std::string hex_address(std::uint64_t v);

} // namespace elfhash::cli

#endif
