// SPDX-License-Identifier: MIT
// elfhash::hash, evaluated at compile time and at run time, against the
// elf_hash of the library this program is linked to; and elfhash::gnu_hash
// from the installed headers.
#include <elfhash.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

using namespace std::literals;

namespace {

static_assert(noexcept(elfhash::hash("")));
static_assert(elfhash::hash("") == 0);
static_assert(elfhash::hash(std::string_view{}) == 0);
static_assert(elfhash::hash("\x80") == 0x80, "bytes are unsigned");
static_assert(elfhash::hash("abc\0def"sv) == elfhash::hash("abc"), "stops at a zero");
static_assert(elfhash::hash("abcdef"sv.substr(0, 3)) == elfhash::hash("abc"), "stops at the end");
static_assert(elfhash::gnu_hash("") == 5381);
static_assert(elfhash::gnu_hash("printf") == 0x156b2bb8);

constexpr std::string_view names[] = {
    "",
    "a",
    "printf",
    "_ZNSt6vectorIiSaIiEE9push_backERKi",
    "\x80\xff\x7f\x01",
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff",
    "\xff\x0f\x0f\x0f\x0f\x0f\x10",
    "front\0back"sv,
    "\0hidden"sv,
};

// A compile-time table of hashed names, as a user would build one.
constexpr auto hashed_at_compile_time = [] {
    std::array<std::uint32_t, std::size(names)> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = elfhash::hash(names[i]);
    return table;
}();

int failures = 0;

// name is hashed as a view and, with a zero appended, by elf_hash.
void compare(std::string_view name, std::uint32_t expected_from_view)
{
    std::string c_string(name);
    unsigned long from_library = elf_hash(c_string.c_str());
    if (from_library != expected_from_view && failures++ < 10) {
        std::printf("mismatch for \"");
        for (char c : name)
            std::printf("\\x%02x", static_cast<unsigned char>(c));
        std::printf("\": elf_hash %#lx, elfhash::hash %#lx\n", from_library,
                    static_cast<unsigned long>(expected_from_view));
    }
}

// Small deterministic generator: the same names on every run.
std::uint32_t next_random(std::uint32_t &state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

} // namespace

int main()
{
    for (std::size_t i = 0; i < std::size(names); ++i) {
        compare(names[i], hashed_at_compile_time[i]);
        compare(names[i], elfhash::hash(names[i]));
    }

    // Every name of one and two bytes.
    for (int a = 1; a < 256; ++a) {
        std::string name(1, static_cast<char>(a));
        compare(name, elfhash::hash(name));
        for (int b = 1; b < 256; ++b) {
            name.resize(1);
            name += static_cast<char>(b);
            compare(name, elfhash::hash(name));
        }
    }

    // Long names, long enough for many folds, cut short as views and with
    // zeros inside them.
    std::uint32_t state = 1;
    for (int n = 0; n < 20000; ++n) {
        std::string name(next_random(state) % 64, '\0');
        for (char &c : name)
            c = static_cast<char>(next_random(state) % 255 + 1);
        if (!name.empty() && n % 4 == 0)
            name[next_random(state) % name.size()] = '\0';
        std::string_view view(name);
        compare(view, elfhash::hash(view));
        std::string_view prefix = view.substr(0, next_random(state) % (view.size() + 1));
        compare(prefix, elfhash::hash(prefix));
    }

    if (failures != 0) {
        std::printf("%d mismatches\n", failures);
        return 1;
    }
    std::printf("elfhash::hash agrees with elf_hash\n");
    return 0;
}
