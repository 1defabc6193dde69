// SPDX-License-Identifier: MIT
// elfhash::gnu_hash, eight bytes a step, against the values linkers write
// into GNU hash tables, and against the plain one-byte rule: at compile
// time, at every length and place of the ending zero in a step, on the
// bytes that fill its lanes most, and through the byte protocol name mode
// streams lines by.
#include "elfhash.hpp"
#include "plain_gnu_hash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace {

using namespace std::literals;

// printf's hash is the one in the C library's .gnu.hash, where the
// chain word of printf holds it.
static_assert(elfhash::gnu_hash("") == 5381);
static_assert(elfhash::gnu_hash(std::string_view{}) == 5381);
static_assert(elfhash::gnu_hash("printf") == 0x156b2bb8);
static_assert(elfhash::gnu_hash("\x80") == 5381 * 33 + 0x80, "bytes are unsigned");
static_assert(elfhash::gnu_hash("printf\0x"sv) == elfhash::gnu_hash("printf"), "stops at a zero");
static_assert(elfhash::gnu_hash("printfx"sv.substr(0, 6)) == elfhash::gnu_hash("printf"),
              "stops at the end");
static_assert(noexcept(elfhash::gnu_hash("")));

// The plain rule as a constant expression, for the steps of eight bytes at
// compile time.
constexpr std::uint32_t plain_constexpr(std::string_view name)
{
    std::uint32_t h = 5381;
    for (char c : name) {
        if (c == 0)
            break;
        h = h * 33 + static_cast<unsigned char>(c);
    }
    return h;
}
constexpr std::string_view long_name = "_ZNSt6vectorIiSaIiEE9push_backERKi";
static_assert(elfhash::gnu_hash(long_name) == plain_constexpr(long_name), "whole steps and a rest");
static_assert(
    elfhash::gnu_hash("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff") ==
        plain_constexpr("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"),
    "lanes at their fullest");
static_assert(elfhash::gnu_hash("abcdefghij\0klmnop"sv) == elfhash::gnu_hash("abcdefghij"),
              "stops at a zero inside a step");
static_assert(elfhash::gnu_hash("abcdefgh\0ijklmnop"sv) == elfhash::gnu_hash("abcdefgh"),
              "stops at a zero that starts a step");

std::uint32_t plain_of(std::string name)
{
    return plain_gnu_hash(reinterpret_cast<const unsigned char *>(name.c_str()));
}

// The byte protocol of elfhash::detail, as name mode hands out a line.
std::uint32_t streamed(std::string_view name)
{
    std::size_t i = 0;
    return elfhash::detail::gnu_hash_bytes([&] {
        return i < name.size() ? std::uint32_t{static_cast<unsigned char>(name[i++])} : 0u;
    });
}

// Every length from 0 to 41 ends the eight-byte step at each of its places,
// after none to five whole steps, in names of any bytes, of bytes 0x80 and
// up, and of 0xFF alone (the most each lane of a step holds); each name is
// taken from every offset of a buffer, as names lie in a string table.
TEST(GnuHash, MatchesThePlainRuleAtEveryLengthAndOffset)
{
    std::mt19937 rng(33u);
    std::uniform_int_distribution<int> high(0x80, 0xFF), any(1, 0xFF);
    for (std::size_t length = 0; length <= 41; ++length) {
        for (int i = 0; i < 300; ++i) {
            std::string bytes(length + 8, '\0');
            for (char &c : bytes)
                c = static_cast<char>(i % 3 == 0 ? any(rng) : i % 3 == 1 ? high(rng) : 0xFF);
            for (std::size_t at = 0; at < 8; ++at) {
                const std::string_view name = std::string_view(bytes).substr(at, length);
                const std::uint32_t plain = plain_of(std::string(name));
                EXPECT_EQ(elfhash::gnu_hash(name), plain) << "length " << length << " at " << at;
                EXPECT_EQ(streamed(name), plain) << "length " << length << ", streamed";
            }
        }
    }
}

// A view that holds a zero hashes the bytes before it, wherever in a step
// it is and whatever follows it, and no byte past the view is read.
TEST(GnuHash, StopsAtTheFirstZeroWhereverItIs)
{
    std::mt19937 rng(5381u);
    std::uniform_int_distribution<int> any(1, 0xFF);
    for (std::size_t before = 0; before <= 24; ++before) {
        for (std::size_t after = 0; after <= 17; ++after) {
            std::string bytes(before + 1 + after, '\0');
            for (char &c : bytes)
                c = static_cast<char>(any(rng));
            bytes[before] = '\0';
            if (after > 3)
                bytes[before + 2] = '\0'; // a later zero changes nothing
            const std::uint32_t plain = plain_of(bytes.substr(0, before));
            EXPECT_EQ(elfhash::gnu_hash(bytes), plain) << before << " bytes, zero, " << after;
            std::size_t length = 99;
            EXPECT_EQ(elfhash::detail::gnu_hash_prefix(bytes.data(), bytes.size(), length), plain);
            EXPECT_EQ(length, before);
        }
    }
}

TEST(GnuHash, PrefixGivesTheWholeViewAsLengthWithoutAZero)
{
    const std::string name = "a_name_of_twenty_one_";
    for (std::size_t n = 0; n <= name.size(); ++n) {
        std::size_t length = 99;
        EXPECT_EQ(elfhash::detail::gnu_hash_prefix(name.data(), n, length),
                  plain_of(name.substr(0, n)));
        EXPECT_EQ(length, n);
    }
}

TEST(GnuHash, MatchesThePlainRuleOnLongNames)
{
    std::mt19937 rng(5381u);
    std::uniform_int_distribution<int> length(10, 700), any(1, 0xFF);
    for (int i = 0; i < 2000; ++i) {
        std::string name(static_cast<std::size_t>(length(rng)), '\0');
        for (char &c : name)
            c = static_cast<char>(i % 5 == 0 ? 0xFF : any(rng));
        ASSERT_EQ(elfhash::gnu_hash(name), plain_of(name)) << "case " << i;
        ASSERT_EQ(streamed(name), plain_of(name)) << "case " << i << ", streamed";
    }
}

} // namespace
