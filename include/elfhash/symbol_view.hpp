// SPDX-License-Identifier: MIT
// A view of a dynamic symbol table (DT_SYMTAB) and its string table
// (DT_STRTAB): entries of 16 bytes (ELF32) or 24 (ELF64), in the file's
// byte order, each read only if it lies inside the bytes given.
#ifndef ELFHASH_SYMBOL_VIEW_HPP
#define ELFHASH_SYMBOL_VIEW_HPP

#include "bytes.hpp"
#include "table_error.hpp"

#include <cstddef>
#include <cstdint>

namespace elfhash {

// The fields of a symbol a lookup reads.
struct symbol_entry {
    std::uint32_t name = 0; // st_name: an offset in the string table
    unsigned char info = 0, other = 0;
    std::uint16_t shndx = 0;
    std::uint64_t value = 0, size = 0;

    unsigned type() const noexcept { return info & 0xfu; }
    unsigned binding() const noexcept { return info >> 4; }
    unsigned visibility() const noexcept { return other & 3u; }
};

class symbol_view {
public:
    constexpr symbol_view() noexcept = default;
    // count entries from the start of `symbols` (those past its end are
    // read as errors), names in `strings`.
    symbol_view(byte_span symbols, std::uint64_t count, byte_span strings, bool is64,
                byte_order order) noexcept
        : symbols_(symbols), strings_(strings), count_(count), is64_(is64), order_(order)
    {
    }

    std::uint64_t count() const noexcept { return count_; }
    bool is64() const noexcept { return is64_; }
    byte_order order() const noexcept { return order_; }
    unsigned entry_size() const noexcept { return is64_ ? 24 : 16; }
    byte_span strings() const noexcept { return strings_; }
    byte_span bytes() const noexcept { return symbols_; }

    // Symbol i: false (and e untouched) unless i < count() and its entry
    // lies inside the bytes.
    bool read(std::uint64_t i, symbol_entry &e) const noexcept
    {
        if (i >= count_ || i >= symbols_.size / entry_size())
            return false;
        const std::uint64_t at = i * entry_size();
        const unsigned char *p = symbols_.data + at;
        e.name = load32(p, order_);
        if (is64_) {
            e.info = p[4];
            e.other = p[5];
            e.shndx = load16(p + 6, order_);
            e.value = load64(p + 8, order_);
            e.size = load64(p + 16, order_);
        } else {
            e.value = load32(p + 4, order_);
            e.size = load32(p + 8, order_);
            e.info = p[12];
            e.other = p[13];
            e.shndx = load16(p + 14, order_);
        }
        return true;
    }

    // Whether the string at `offset` is `name` followed by its zero byte:
    // an error value where they would run past the string table.
    bool name_is(std::uint32_t offset, name_ref name, table_error &error) const noexcept
    {
        return string_is(strings_, offset, name, error);
    }

    // The same of any string table.
    static bool string_is(byte_span strings, std::uint64_t offset, name_ref name,
                          table_error &error) noexcept
    {
        if (offset >= strings.size) {
            error = table_error::name_outside;
            return false;
        }
        const std::size_t room = strings.size - static_cast<std::size_t>(offset);
        const unsigned char *s = strings.data + offset;
        // A name that ends before the table does is compared; one that
        // would need bytes past its end is an error only if the bytes that
        // are there match it.
        if (name.size() >= room) {
            if (detail::compare_bytes(s, name.data(), room) != 0)
                return false;
            for (std::size_t k = 0; k < room; ++k)
                if (s[k] == 0)
                    return false;
            error = table_error::name_outside;
            return false;
        }
        return s[name.size()] == 0 && detail::compare_bytes(s, name.data(), name.size()) == 0;
    }

private:
    byte_span symbols_, strings_;
    std::uint64_t count_ = 0;
    bool is64_ = true;
    byte_order order_ = byte_order::little;
};

} // namespace elfhash

#endif // ELFHASH_SYMBOL_VIEW_HPP
