// SPDX-License-Identifier: MIT
// The check's own form of the GNU hash, eight bytes a step, against the
// library's, which the library's tests hold to the plain rule.
#include "hash_function.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace elfhash::cli;

TEST(GnuNameHash, EightBytesAStepAsTheLibraryGivesIt)
{
    // Lengths around each multiple of 8 and long ones, at every alignment,
    // of bytes of every value and runs of 0xff, that carry through each lane.
    std::string bytes;
    for (int i = 0; i < 700; ++i)
        bytes += static_cast<char>(i % 7 == 0 ? 0xff : 1 + (i * 131) % 255);
    for (std::size_t length = 0; length <= 600; length += length < 41 ? 1 : 37) {
        for (std::size_t at = 0; at < 9; ++at) {
            const std::string name = bytes.substr(at, length);
            EXPECT_EQ(gnu_name_hash(name.c_str(), name.size()), elfhash::gnu_hash(name))
                << length << " bytes from " << at;
        }
    }
    const std::string ones(100, '\xff');
    EXPECT_EQ(gnu_name_hash(ones.c_str(), ones.size()), elfhash::gnu_hash(ones));
}

TEST(ShortNameHash, LengthAndHashInOnePassWhateverTheRoomAfter)
{
    std::string bytes;
    for (int i = 0; i < 700; ++i)
        bytes += static_cast<char>(i % 7 == 0 ? 0xff : 1 + (i * 131) % 255);
    constexpr std::size_t most = 256;
    for (hash_function f : {hash_function::elf, hash_function::gnu}) {
        const name_hash hash = hasher_of(f);
        for (std::size_t length = 0; length <= 300; length += length < 41 ? 1 : 23) {
            // The name, its zero, and from none to 16 bytes after it, at
            // every alignment.
            for (std::size_t after = 0; after <= 16; after += 3) {
                for (std::size_t at = 0; at < 8; ++at) {
                    const std::string name = bytes.substr(at, length);
                    const std::string table = name + '\0' + bytes.substr(0, after);
                    std::size_t n = 0;
                    const std::uint32_t h = hash.short_name(table, most, n);
                    if (length < most) {
                        EXPECT_EQ(n, length) << length << "+" << after;
                        EXPECT_EQ(h, hash_of(f, name)) << length << "+" << after;
                    } else {
                        EXPECT_EQ(n, most) << length << "+" << after;
                    }
                }
            }
        }
    }
}

} // namespace
