// SPDX-License-Identifier: MIT
// elf_hash against the values the ABI defines, and against the plain rule;
// elfhash::gnu_hash against its plain rule on the same names.
#include "elfhash.h"
#include "elfhash.hpp"
#include "plain_elf_hash.hpp"
#include "plain_gnu_hash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

unsigned long hash_of(bytes b)
{
    b.push_back(0);
    return elf_hash(b.data());
}

unsigned long plain_elf_hash_of(bytes b)
{
    b.push_back(0);
    return plain_elf_hash(b.data());
}

struct known_value {
    const char *what;
    bytes name;
    unsigned long value;
};

const known_value known_values[] = {
    {"empty name", {}, 0x0},
    {"one byte below 0x80", {0x61}, 0x61},
    {"one byte 0x80 is unsigned", {0x80}, 0x80},
    {"one byte 0xFF is unsigned", {0xFF}, 0xFF},
    {"abc", {0x61, 0x62, 0x63}, 0x6783},
    {"bytes after the zero are ignored", {0x61, 0x62, 0x63, 0x00, 0x64, 0xFF}, 0x6783},
    {"eight 0xFF fold at the sixth and seventh byte",
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x10EF},
    {"largest value", {0xFF, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}, 0x0FFFFFFF},
    {"carry out of bit 31 is lost", {0xFF, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x10}, 0x0},
    {"largest value then 0xFF", {0xFF, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0xFF}, 0xEF},
};

TEST(KnownValues, MatchTheAbi)
{
    for (const known_value &k : known_values)
        EXPECT_EQ(hash_of(k.name), k.value) << k.what;
}

TEST(KnownValues, NullNameIsTheEmptyName)
{
    EXPECT_EQ(elf_hash(nullptr), 0ul);
}

// Names made mostly of the bytes at which carries and folds happen.
bytes generated_name(std::mt19937 &rng)
{
    static const unsigned char edgy[] = {0x01, 0x0F, 0x10, 0x7F, 0x80, 0xF0, 0xFF};
    std::uniform_int_distribution<int> length(0, 48);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> any(1, 255);
    bytes name(static_cast<std::size_t>(length(rng)));
    for (unsigned char &c : name) {
        int p = pick(rng);
        c = p < 7 ? edgy[p] : static_cast<unsigned char>(any(rng));
    }
    return name;
}

TEST(Differential, MatchesThePlainRuleAndStaysBelow28Bits)
{
    std::mt19937 rng(20261222u);
    for (int i = 0; i < 200000; ++i) {
        bytes name = generated_name(rng);
        name.push_back(0);
        unsigned long got = elf_hash(name.data());
        ASSERT_EQ(got, plain_elf_hash(name.data()))
            << "name of " << name.size() - 1 << " bytes, case " << i;
        ASSERT_LT(got, 0x10000000ul);
    }
}

// The same names through the GNU hash's steps of eight bytes, as views
// that end at the name and as views that end at the zero after it.
TEST(Differential, GnuHashMatchesThePlainRule)
{
    std::mt19937 rng(20261222u);
    for (int i = 0; i < 200000; ++i) {
        bytes name = generated_name(rng);
        name.push_back(0);
        const std::string_view view(reinterpret_cast<const char *>(name.data()), name.size() - 1);
        const std::uint32_t plain = plain_gnu_hash(name.data());
        ASSERT_EQ(elfhash::gnu_hash(view), plain)
            << "name of " << view.size() << " bytes, case " << i;
        ASSERT_EQ(elfhash::gnu_hash({view.data(), name.size()}), plain)
            << "with its zero, case " << i;
    }
}

// The plain rule, one byte, on h (bits 28..31 clear); sets *carried when the
// add carries into bit `into`.
std::uint32_t rule_step(std::uint32_t h, std::uint32_t c, int into, bool *carried)
{
    std::uint32_t below = (1u << into) - 1;
    *carried = ((h << 4) & below) + c > below;
    h = (h << 4) + c;
    std::uint32_t t = h & 0xF0000000u;
    return (h ^ (t >> 24)) & ~t;
}

std::uint32_t rule_state(const bytes &name)
{
    std::uint32_t h = 0;
    bool carried;
    for (unsigned char c : name)
        h = rule_step(h, c, 28, &carried);
    return h;
}

// Appends bytes after which a carry runs into bit `into` (20, 24 or 28) at
// the byte appended last: first a byte with a zero low nibble, then bytes
// that set bits 4..7 to ones (counting in the fold) while the ones made
// before move up, until bits 4..into-5 are all ones, then a byte that
// carries.  Returns false where a byte would have to be 0 or negative.
bool append_carry(bytes &name, int into)
{
    name.push_back(0x10);
    int ones = (into - 8) / 4;
    for (int i = 0; i < ones; ++i) {
        std::uint32_t h = rule_state(name);
        int fold = static_cast<int>((h >> 24) & 0xF);
        int high = (0xF ^ fold) - static_cast<int>(h & 0xF);
        int low = i == ones - 1 ? 0xF : (high == 0 ? 1 : 0);
        if (high < 0)
            return false;
        name.push_back(static_cast<unsigned char>(high << 4 | low));
    }
    name.push_back(0x10);
    return true;
}

// Carries into bit 20, 24 or 28 spoil the folds that elf_hash predicts; the
// names put one at every position, after a prefix that has had one already
// or not, and go on for a few bytes after it.
TEST(Differential, CarriesIntoTheFoldedBitsAtEveryPosition)
{
    std::mt19937 rng(7u);
    for (bool carried_before : {false, true}) {
        for (int into : {20, 24, 28}) {
            for (std::size_t at = carried_before ? 8 : 0; at < 64; ++at) {
                bytes name;
                do {
                    name.clear();
                    if (carried_before && !append_carry(name, 28))
                        continue;
                    bytes more = generated_name(rng);
                    name.insert(name.end(), more.begin(), more.end());
                    name.resize(at);
                    for (unsigned char &c : name)
                        c = c ? c : 0x61;
                } while (name.size() != at || !append_carry(name, into));
                std::uint32_t h = rule_state(bytes(name.begin(), name.end() - 1));
                bool carried;
                rule_step(h, name.back(), into, &carried);
                ASSERT_TRUE(carried) << "no carry built into bit " << into << " at " << name.size();
                for (unsigned char tail = 0; tail < 4; ++tail) {
                    EXPECT_EQ(hash_of(name), plain_elf_hash_of(name))
                        << "carry into bit " << into << " at byte " << name.size() << ", tail "
                        << int{tail} << (carried_before ? ", after an earlier carry" : "");
                    name.push_back(static_cast<unsigned char>(0xF0 + tail));
                }
            }
        }
    }
}

} // namespace
