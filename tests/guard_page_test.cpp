// SPDX-License-Identifier: MIT
// No byte after the terminating zero is read: names are placed so that their
// zero is the last readable byte before an inaccessible page, where any read
// past it faults.
#include "elfhash.h"
#include "plain_elf_hash.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

class GuardPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void *m = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(m, MAP_FAILED);
        base = static_cast<unsigned char *>(m);
        ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
    }
    void TearDown() override { munmap(base, 2 * page); }

    // Copies name with its zero so that the zero ends the readable page.
    const unsigned char *at_page_end(const std::string &name)
    {
        unsigned char *p = base + page - (name.size() + 1);
        std::memcpy(p, name.c_str(), name.size() + 1);
        return p;
    }

    std::size_t page = 0;
    unsigned char *base = nullptr;
};

TEST_F(GuardPage, NothingAfterTheZeroIsRead)
{
    std::string name;
    for (std::size_t length = 0; length <= 70; ++length) {
        const unsigned char *p = at_page_end(name);
        EXPECT_EQ(elf_hash(p), plain_elf_hash(p)) << "length " << length;
        name.push_back(static_cast<char>(length % 2 ? 0xFF : 0x0F));
    }
}

TEST_F(GuardPage, WholePageName)
{
    std::string name(page - 1, 'x');
    const unsigned char *p = at_page_end(name);
    EXPECT_EQ(elf_hash(p), plain_elf_hash(p));
    EXPECT_EQ(p, base);
}

} // namespace
