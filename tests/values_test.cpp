// elf_hash against the values the ABI defines, and against the plain rule.
#include "elfhash.h"
#include "plain_elf_hash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

unsigned long hash_of(bytes b)
{
    b.push_back(0);
    return elf_hash(b.data());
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

} // namespace
