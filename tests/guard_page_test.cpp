// SPDX-License-Identifier: MIT
// No byte after the terminating zero is read: names are placed so that their
// zero is the last readable byte before an inaccessible page, where any read
// past it faults.  Nor does elfhash::gnu_hash, eight bytes a step, read past
// the end of its view.
#include "elfhash.h"
#include "elfhash.hpp"
#include "plain_elf_hash.hpp"
#include "plain_gnu_hash.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::uint32_t plain_of(const std::string &name)
{
    return plain_gnu_hash(reinterpret_cast<const unsigned char *>(name.c_str()));
}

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
    // Copies name without a zero, so that its last byte ends the page.
    std::string_view view_at_page_end(const std::string &name)
    {
        char *p = reinterpret_cast<char *>(base) + page - name.size();
        std::memcpy(p, name.data(), name.size());
        return {p, name.size()};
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

TEST_F(GuardPage, NothingAfterAViewIsRead)
{
    std::string name;
    for (std::size_t length = 0; length <= 70; ++length) {
        const std::string_view view = view_at_page_end(name);
        const std::string half = name.substr(length / 2);
        EXPECT_EQ(elfhash::gnu_hash(view), plain_of(name)) << "length " << length;
        EXPECT_EQ(elfhash::gnu_hash(view.substr(length / 2)), plain_of(half))
            << "length " << length << ", its last half";
        name.push_back(static_cast<char>(length % 2 ? 0xFF : 0x0F));
    }
}

} // namespace
