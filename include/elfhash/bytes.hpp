// SPDX-License-Identifier: MIT
// The memory the engine's views read and its builders write: spans of bytes
// that the caller owns, read and written in either byte order, and names as
// pointer and length.  Nothing here allocates or throws; every read is of
// bytes the caller said are there.  Needs C++17; freestanding.
#ifndef ELFHASH_BYTES_HPP
#define ELFHASH_BYTES_HPP

#include <cstddef>
#include <cstdint>
#if !defined(__GNUC__)
#include <cstring>
#endif

// A name is a std::string_view where the hosted header exists; a
// freestanding build without it (or one that defines
// ELFHASH_NO_STRING_VIEW) gets a view of its own with the same members.
#if !defined(ELFHASH_NO_STRING_VIEW) && defined(__has_include)
#if __has_include(<string_view>)
#include <string_view>
#define ELFHASH_HAS_STRING_VIEW 1
#endif
#endif

namespace elfhash {

namespace detail {

// The four library routines the headers call, as compiler builtins where
// there are some, so that no hosted header is needed for them.
#if defined(__GNUC__)
#define ELFHASH_ROUTINE(name) __builtin_##name
#else
#define ELFHASH_ROUTINE(name) std::name
#endif
inline void *copy_bytes(void *to, const void *from, std::size_t n) noexcept
{
    return ELFHASH_ROUTINE(memcpy)(to, from, n);
}
inline int compare_bytes(const void *a, const void *b, std::size_t n) noexcept
{
    return ELFHASH_ROUTINE(memcmp)(a, b, n);
}
inline void *fill_bytes(void *to, int c, std::size_t n) noexcept
{
    return ELFHASH_ROUTINE(memset)(to, c, n);
}
inline std::size_t string_length(const char *s) noexcept
{
    return ELFHASH_ROUTINE(strlen)(s);
}
#undef ELFHASH_ROUTINE

} // namespace detail

#if defined(ELFHASH_HAS_STRING_VIEW)
using name_ref = std::string_view;
#else
// The bytes of a name, not zero-terminated.
class name_ref {
public:
    constexpr name_ref() noexcept = default;
    constexpr name_ref(const char *data, std::size_t size) noexcept : data_(data), size_(size) {}
    name_ref(const char *s) noexcept : data_(s), size_(detail::string_length(s)) {}
    constexpr const char *data() const noexcept { return data_; }
    constexpr std::size_t size() const noexcept { return size_; }
    constexpr bool empty() const noexcept { return size_ == 0; }

private:
    const char *data_ = nullptr;
    std::size_t size_ = 0;
};
#endif

enum class byte_order : unsigned char { little, big };

// The order of the machine compiling this: the order of a loaded image.
constexpr byte_order native_order() noexcept
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return byte_order::big;
#else
    return byte_order::little;
#endif
}

// Bytes the caller owns: [data, data + size).
struct byte_span {
    const unsigned char *data = nullptr;
    std::size_t size = 0;

    // Whether [offset, offset + length) lies inside, without overflow.
    constexpr bool holds(std::uint64_t offset, std::uint64_t length) const noexcept
    {
        return offset <= size && length <= size - offset;
    }
    // The bytes from offset on (none past the end).
    constexpr byte_span from(std::uint64_t offset) const noexcept
    {
        return offset <= size ? byte_span{data + offset, static_cast<std::size_t>(size - offset)}
                              : byte_span{data + size, 0};
    }
};

// Storage a builder writes: [data, data + size).
struct mutable_byte_span {
    unsigned char *data = nullptr;
    std::size_t size = 0;
};

namespace detail {

inline std::uint32_t swap32(std::uint32_t v) noexcept
{
#if defined(__GNUC__)
    return __builtin_bswap32(v);
#else
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
#endif
}

inline std::uint64_t swap64(std::uint64_t v) noexcept
{
#if defined(__GNUC__)
    return __builtin_bswap64(v);
#else
    return std::uint64_t{swap32(static_cast<std::uint32_t>(v))} << 32 |
           swap32(static_cast<std::uint32_t>(v >> 32));
#endif
}

} // namespace detail

// Unchecked loads and stores: the callers check the extents first.
inline std::uint16_t load16(const unsigned char *p, byte_order order) noexcept
{
    return order == byte_order::little ? static_cast<std::uint16_t>(p[0] | p[1] << 8)
                                       : static_cast<std::uint16_t>(p[1] | p[0] << 8);
}

inline std::uint32_t load32(const unsigned char *p, byte_order order) noexcept
{
    std::uint32_t v;
    detail::copy_bytes(&v, p, 4);
    return order == native_order() ? v : detail::swap32(v);
}

inline std::uint64_t load64(const unsigned char *p, byte_order order) noexcept
{
    std::uint64_t v;
    detail::copy_bytes(&v, p, 8);
    return order == native_order() ? v : detail::swap64(v);
}

// A word of 4 or 8 bytes.
inline std::uint64_t load_word(const unsigned char *p, unsigned size, byte_order order) noexcept
{
    return size == 8 ? load64(p, order) : load32(p, order);
}

inline void store32(unsigned char *p, std::uint32_t v, byte_order order) noexcept
{
    if (order != native_order())
        v = detail::swap32(v);
    detail::copy_bytes(p, &v, 4);
}

inline void store64(unsigned char *p, std::uint64_t v, byte_order order) noexcept
{
    if (order != native_order())
        v = detail::swap64(v);
    detail::copy_bytes(p, &v, 8);
}

inline void store_word(unsigned char *p, unsigned size, std::uint64_t v, byte_order order) noexcept
{
    if (size == 8)
        store64(p, v, order);
    else
        store32(p, static_cast<std::uint32_t>(v), order);
}

} // namespace elfhash

#endif // ELFHASH_BYTES_HPP
