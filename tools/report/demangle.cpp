// SPDX-License-Identifier: MIT
#include "demangle.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace elfhash::cli {

namespace {

bool on_ = false;

constexpr std::uint64_t least_budget = std::uint64_t{64} << 20;
thread_local std::uint64_t budget = least_budget;

// The most one byte of a mangled name prints: "Ss" in a constructor's name
// is std::basic_string<char, std::char_traits<char>, std::allocator<char> >,
// the separators around it included.
constexpr std::uint64_t most_per_byte = 72;

struct free_deleter {
    void operator()(char *p) const { std::free(p); }
};

bool digit_or_upper(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// The length of the back-reference at s[i], or 0: a substitution (S_,
// S<seq>_), a template parameter (T_, T<seq>_), a function parameter
// (fp...), a constructor's or destructor's name (C1-C5, CI, D0-D5), a pack
// expanded (Dp).
std::size_t reference_at(std::string_view s, std::size_t i)
{
    const char c = s[i], next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (c == 'S' || c == 'T') {
        std::size_t k = i + 1;
        while (k < s.size() && digit_or_upper(s[k]))
            ++k;
        return k < s.size() && s[k] == '_' ? k + 1 - i : 0;
    }
    if ((c == 'C' && ((next >= '1' && next <= '5') || next == 'I')) ||
        (c == 'D' && ((next >= '0' && next <= '5') || next == 'p')) || (c == 'f' && next == 'p'))
        return 2;
    return 0;
}

} // namespace

void demangle_names(bool on)
{
    on_ = on;
}

bool demangling()
{
    return on_;
}

void start_demangling_file(std::uint64_t file_size)
{
    budget = std::max(least_budget, file_size > UINT64_MAX / 4 ? UINT64_MAX : 4 * file_size);
}

std::uint64_t demangled_bound(std::string_view name)
{
    std::uint64_t most = 0;
    for (std::size_t i = 0; i < name.size() && most <= demangle_limit;) {
        const std::size_t reference = reference_at(name, i);
        most = reference ? 2 * most + most_per_byte : most + most_per_byte;
        i += reference ? reference : 1;
    }
    return most;
}

std::optional<std::string> demangled(std::string_view name)
{
    // A type's mangling alone ("i" is int) is no symbol's name.
    if (name.size() < 3 || name.substr(0, 2) != "_Z" || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::uint64_t most = demangled_bound(name);
    if (most > demangle_limit || most > budget)
        return std::nullopt;
    budget -= most;
    const std::string terminated(name);
    int status = 0;
    std::unique_ptr<char, free_deleter> out(
        abi::__cxa_demangle(terminated.c_str(), nullptr, nullptr, &status));
    if (status == -1)
        throw std::bad_alloc();
    if (status != 0 || !out)
        return std::nullopt;
    return std::string(out.get());
}

} // namespace elfhash::cli
