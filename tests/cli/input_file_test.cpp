// SPDX-License-Identifier: MIT
// A mapped file that another process truncates or rewrites while it is
// read: the reads complete (with zeros), on any thread, and the input
// reports the change.  A SIGBUS outside the command's mappings still kills.
#include "elf_file.hpp"
#include "input_error.hpp"
#include "input_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace elfhash::cli;

class MappedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A "page" here is as many pages as make three of them a file that
        // is mapped, not read into memory (copy_limit).
        const std::size_t system_page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        page = (copy_limit / 2 + system_page - 1) / system_page * system_page;
        char name[] = "elfhash-input-file-XXXXXX"; // in the build tree, where ctest runs it
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        path = name;
        // Three pages of 0x55 behind an ELF magic number.
        std::vector<unsigned char> bytes(3 * page, 0x55);
        std::copy(std::begin(elf_magic), std::end(elf_magic), bytes.begin());
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    }
    void TearDown() override { unlink(path.c_str()); }

    void cut_to(off_t size) { ASSERT_EQ(truncate(path.c_str(), size), 0); }
    // A read the compiler cannot drop.
    static unsigned char read_byte(const unsigned char *p)
    {
        return *static_cast<const volatile unsigned char *>(p);
    }
    static std::string changed(const input_file &in)
    {
        try {
            in.require_unchanged();
        } catch (const changed_error &e) {
            return e.what();
        }
        return "unchanged";
    }

    std::size_t page = 0;
    std::string path;
};

TEST_F(MappedFile, UnchangedWhileOnlyRead)
{
    input_file in(path);
    in.load();
    ASSERT_EQ(in.size(), 3 * page);
    for (std::size_t i = 0; i < in.size(); i += page)
        EXPECT_EQ(read_byte(in.data() + i + 8), 0x55);
    EXPECT_EQ(changed(in), "unchanged");
}

TEST_F(MappedFile, ReadsPastATruncationGiveZerosAndTheChange)
{
    input_file in(path);
    in.load();
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    EXPECT_EQ(read_byte(in.data() + page + 1), 0x55);
    cut_to(static_cast<off_t>(page));
    EXPECT_EQ(read_byte(in.data() + 1), 'E'); // still in the file
    EXPECT_EQ(read_byte(in.data() + page + 1), 0);
    EXPECT_EQ(read_byte(in.data() + 3 * page - 1), 0);
    // Put back as large and as old as it was (as a quick rewrite may leave
    // it, within the clock tick of file times): the zeros read still count.
    cut_to(static_cast<off_t>(3 * page));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(changed(in), "changed while it was being read");
}

TEST_F(MappedFile, ReadsOnOtherThreadsAreCaughtToo)
{
    input_file in(path);
    in.load();
    cut_to(0);
    std::vector<std::thread> readers;
    std::vector<unsigned char> got(3, 0xff);
    for (std::size_t k = 0; k < got.size(); ++k)
        readers.emplace_back([&, k] { got[k] = read_byte(in.data() + k * page + 2); });
    for (std::thread &t : readers)
        t.join();
    EXPECT_EQ(got, std::vector<unsigned char>(3, 0));
    EXPECT_EQ(changed(in), "changed while it was being read");
}

TEST_F(MappedFile, ASizeOrTimeChangeWithoutAFaultIsAChange)
{
    {
        input_file in(path);
        in.load();
        cut_to(static_cast<off_t>(4 * page)); // grown: nothing read faults
        EXPECT_EQ(read_byte(in.data() + 2 * page), 0x55);
        EXPECT_EQ(changed(in), "changed while it was being read");
    }
    {
        input_file in(path);
        in.load();
        const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}}; // same size, another time
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        EXPECT_EQ(changed(in), "changed while it was being read");
    }
}

TEST_F(MappedFile, EachMappingAnswersForItself)
{
    input_file cut(path);
    cut.load();
    cut_to(static_cast<off_t>(page));
    input_file whole(path);
    whole.load(); // mapped after the cut: one page, all there
    EXPECT_EQ(read_byte(cut.data() + 2 * page), 0);
    EXPECT_EQ(read_byte(whole.data() + 5), 0x55);
    EXPECT_EQ(changed(cut), "changed while it was being read");
    EXPECT_EQ(changed(whole), "unchanged");
}

// A small file is read, not mapped: what was read stays, whatever happens
// to the file after.
TEST_F(MappedFile, ASmallFileIsACopyOfWhatWasRead)
{
    cut_to(static_cast<off_t>(copy_limit));
    input_file in(path);
    in.load();
    cut_to(0);
    EXPECT_EQ(read_byte(in.data() + 1), 'E');
    EXPECT_EQ(read_byte(in.data() + copy_limit - 1), 0x55);
    EXPECT_EQ(changed(in), "unchanged");
}

// A thread's files are mapped one after another in a range of its own,
// unmapped together once it is full, and big ones apart: each file, held
// while others are mapped or not, gives its own bytes, whatever its size.
TEST_F(MappedFile, EachFileOfAThreadGivesItsOwnBytes)
{
    // Sparse files, each its size's marks at its start and its end.
    auto make = [&](std::size_t size, unsigned char mark) {
        const std::string name = path + "-" + std::to_string(mark);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(pwrite(fd, &mark, 1, 0), 1);
        EXPECT_EQ(pwrite(fd, &mark, 1, static_cast<off_t>(size - 1)), 1);
        close(fd);
        return name;
    };
    auto holds = [](const input_file &in, std::size_t size, unsigned char mark) {
        return in.size() == size && read_byte(in.data()) == mark &&
               read_byte(in.data() + size - 1) == mark && read_byte(in.data() + size / 2) == 0;
    };
    const std::size_t mib = std::size_t{1} << 20;
    // Small ones together past any range a thread keeps, and big ones
    // mapped apart.
    const std::vector<std::size_t> sizes = {mib + 3,     2 * mib,     page * 3, 2 * mib - 1,
                                            300 * mib,   2 * mib,     60 * mib, 7 * mib,
                                            mib + 1,     2 * mib,     2 * mib,  2 * mib + 1,
                                            3 * mib,     2 * mib,     2 * mib,  4 * mib};
    std::vector<std::string> names;
    for (std::size_t k = 0; k < sizes.size(); ++k)
        names.push_back(make(sizes[k], static_cast<unsigned char>(k + 1)));
    for (int round = 0; round < 4; ++round) {
        std::unique_ptr<input_file> held;
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            auto in = std::make_unique<input_file>(names[k]);
            in->load(input_file::unmapping::in_batches);
            EXPECT_TRUE(holds(*in, sizes[k], static_cast<unsigned char>(k + 1))) << k;
            if (held) { // mapped before the files after it
                EXPECT_TRUE(holds(*held, sizes[1], 2));
            }
            if (k == 1)
                held = std::move(in);
        }
    }
    for (const std::string &n : names)
        unlink(n.c_str());
}

// A file's pages go as soon as its input is done with, not with the files
// after it; in batches, a big one's still do, as they are the most a check
// reads.
TEST_F(MappedFile, AFileIsUnmappedOnceDoneWith)
{
    using how = input_file::unmapping;
    const std::size_t system_page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t big = std::size_t{64} << 20;
    const struct {
        std::size_t size;
        how unmapping;
    } cases[] = {{3 * page, how::at_once}, {big, how::at_once}, {big, how::in_batches}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        void *last_page;
        {
            input_file in(path);
            in.load(c.unmapping);
            ASSERT_TRUE(in.mapped());
            EXPECT_EQ(read_byte(in.data() + c.size - 1), c.size == big ? 0 : 0x55);
            last_page = const_cast<unsigned char *>(in.data()) + c.size - system_page;
            unsigned char resident = 0;
            EXPECT_EQ(mincore(last_page, system_page, &resident), 0);
        }
        unsigned char resident = 0;
        EXPECT_EQ(mincore(last_page, system_page, &resident), -1);
        EXPECT_EQ(errno, ENOMEM); // no longer mapped
    }
}

// Whether the page at p is in the process's page tables, as
// /proc/self/pagemap says (bit 63 of its entry).
bool page_present(const void *p)
{
    const std::size_t system_page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    int fd = open("/proc/self/pagemap", O_RDONLY);
    if (fd < 0)
        return false;
    std::uint64_t entry = 0;
    const off_t at = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(p) / system_page * 8);
    const bool read = pread(fd, &entry, sizeof entry, at) == static_cast<ssize_t>(sizeof entry);
    close(fd);
    return read && (entry >> 63) != 0;
}

// Pages of a mapping given back leave the page tables, and the file's bytes
// are read there again; pages only partly inside the stretch stay.
TEST_F(MappedFile, PagesGivenBackAreReadAgain)
{
    input_file in(path);
    in.load();
    ASSERT_TRUE(in.mapped());
    const std::size_t system_page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const unsigned char *second = in.data() + page; // a page boundary
    for (std::size_t k = 0; k < 3 * page; k += system_page)
        (void)read_byte(in.data() + k);
    ASSERT_TRUE(page_present(second));
    release_mapped_pages(second - 1, system_page + 2);
    EXPECT_TRUE(page_present(second - 1));
    EXPECT_FALSE(page_present(second));
    EXPECT_TRUE(page_present(second + system_page));
    EXPECT_EQ(read_byte(second), 0x55);
    EXPECT_EQ(changed(in), "unchanged");
}

// A read past the end of a file mapped by anyone else is a bus error, as
// it is without the command's handler.
TEST_F(MappedFile, OtherBusErrorsStillKill)
{
    input_file in(path);
    in.load(); // installs the handler
    EXPECT_EXIT(
        {
            int fd = open(path.c_str(), O_RDONLY);
            void *p = mmap(nullptr, 3 * page, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p == MAP_FAILED || ftruncate(open(path.c_str(), O_WRONLY), 0) != 0)
                std::_Exit(3);
            read_byte(static_cast<const unsigned char *>(p) + 2 * page);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(std::raise(SIGBUS), ::testing::KilledBySignal(SIGBUS), "");
}

} // namespace
