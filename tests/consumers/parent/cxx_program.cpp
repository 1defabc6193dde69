// SPDX-License-Identifier: MIT
// The parent's C++ program, in the parent's standard, against
// elfhash::elfhash (the shared library, unless the parent's BUILD_SHARED_LIBS
// is OFF): elfhash.hpp from C++17 on, elfhash.h before it.
#if __cplusplus != EXPECT_CPLUSPLUS
#error "compiled in another C++ standard than the row's"
#endif

#if __cplusplus >= 201703L
#include <elfhash.hpp>
static_assert(elfhash::hash("abc") == 0x6783, "elfhash::hash of abc");
#else
#include <elfhash.h>
#endif

#include <cstdio>

int main()
{
    static const unsigned char high[] = {0xFF, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0};
    if (elf_hash("abc") != 0x6783ul || elf_hash(high) != 0x0FFFFFFFul) {
        std::fprintf(stderr, "wrong hash values from elfhash::elfhash\n");
        return 1;
    }
#if __cplusplus >= 201703L
    if (elf_hash("printf") != elfhash::hash("printf")) {
        std::fprintf(stderr, "elf_hash and elfhash::hash disagree\n");
        return 1;
    }
#endif
    return 0;
}
