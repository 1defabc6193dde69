// SPDX-License-Identifier: MIT
// elfhash::gnu_hash against the values linkers write into GNU hash tables,
// and against the plain one-byte rule.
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

std::uint32_t plain_of(std::string name)
{
    return plain_gnu_hash(reinterpret_cast<const unsigned char *>(name.c_str()));
}

// Every length from 0 to 9 ends the four-byte step at each of its places,
// after none, one or two whole steps; the bytes are mostly 0x80 and up.
TEST(GnuHash, MatchesThePlainRuleAtEveryLength)
{
    std::mt19937 rng(33u);
    std::uniform_int_distribution<int> high(0x80, 0xFF), any(1, 0xFF);
    for (std::size_t length = 0; length <= 9; ++length) {
        for (int i = 0; i < 1000; ++i) {
            std::string name(length, '\0');
            for (char &c : name)
                c = static_cast<char>(i % 4 == 0 ? any(rng) : high(rng));
            EXPECT_EQ(elfhash::gnu_hash(name), plain_of(name)) << "length " << length;
        }
        EXPECT_EQ(elfhash::gnu_hash(std::string(length, '\xff')),
                  plain_of(std::string(length, '\xff')));
    }
}

TEST(GnuHash, MatchesThePlainRuleOnLongNames)
{
    std::mt19937 rng(5381u);
    std::uniform_int_distribution<int> length(10, 300), any(1, 0xFF);
    for (int i = 0; i < 2000; ++i) {
        std::string name(static_cast<std::size_t>(length(rng)), '\0');
        for (char &c : name)
            c = static_cast<char>(any(rng));
        ASSERT_EQ(elfhash::gnu_hash(name), plain_of(name)) << "case " << i;
    }
}

} // namespace
