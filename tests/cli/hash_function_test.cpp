// SPDX-License-Identifier: MIT
// The check's one pass over a string table that finds a name's end and
// hashes it, by either function, against the library's hash of the name
// (which the library's tests hold to the plain rule).
#include "hash_function.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace elfhash::cli;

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
            // A table that ends before any zero: its last name is no
            // name, whatever its length.
            std::size_t n = 0;
            hash.short_name(bytes.substr(0, length), most, n);
            EXPECT_EQ(n, most) << length << " bytes, no zero";
        }
    }
}

} // namespace
