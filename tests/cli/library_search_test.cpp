// SPDX-License-Identifier: MIT
// Where the loader looks for a needed file, as loader/library_search.hpp
// says: a table of names and what the object says of its search, each with
// the places looked at in order.  The cases of --fix hold the search
// against the system's loader on files it links (version_need_runpath).
#include "library_search.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace elfhash::cli;

constexpr std::uint32_t em_x86_64 = 62, em_386 = 3, em_mips = 8, em_ppc64 = 21;

// An argument left out, or given as {}, is an empty optional: the object has no such path. So
// x86_64({}, "/u") sets DT_RUNPATH alone.
search_origin x86_64(std::optional<std::string> rpath = {}, std::optional<std::string> runpath = {})
{
    // The last two flags are 64-bit and big-endian, as the rows of
    // EachMachinesMultiarchDirectories show.
    return {"/opt/app/lib", std::move(rpath), std::move(runpath), em_x86_64, true, false};
}

// The order counts, since the tests compare whole vectors: multiarch directories, then lib64, then
// lib, with /lib before /usr/lib in each pair.
const std::vector<std::string> x86_64_defaults = {
    "/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1", "/lib64/libz.so.1",
    "/usr/lib64/libz.so.1", "/lib/libz.so.1", "/usr/lib/libz.so.1"};

std::vector<std::string> then_defaults(std::vector<std::string> first)
{
    first.insert(first.end(), x86_64_defaults.begin(), x86_64_defaults.end());
    return first;
}

TEST(LibrarySearch, TheObjectsOwnPathsThenTheDefaults)
{
    struct row {
        const char *what;
        search_origin origin;
        std::vector<std::string> paths;
    };
    // In the second row "${ORIGIN}/../z" keeps its "..", and the slash ending "/srv/z/" is not
    // doubled. In the last row four of the five entries give no path; $ORIGINAL must not be read
    // as $ORIGIN and "AL", which would add /opt/app/libAL/libz.so.1.
    const std::vector<row> rows = {
        {"no path of its own", x86_64(), x86_64_defaults},
        {"DT_RUNPATH, $ORIGIN and ${ORIGIN}", x86_64({}, "$ORIGIN:${ORIGIN}/../z:/srv/z/"),
         then_defaults(
             {"/opt/app/lib/libz.so.1", "/opt/app/lib/../z/libz.so.1", "/srv/z/libz.so.1"})},
        {"DT_RPATH alone", x86_64("/r"), then_defaults({"/r/libz.so.1"})},
        {"DT_RPATH, passed over for DT_RUNPATH", x86_64("/r", "/u"),
         then_defaults({"/u/libz.so.1"})},
        {"tokens only the loader knows, an empty entry, $ORIGINAL",
         x86_64({}, "$LIB/z::${PLATFORM}:$ORIGINAL:/ok"), then_defaults({"/ok/libz.so.1"})},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const library_search s = search_for("libz.so.1", r.origin);
        EXPECT_FALSE(s.relative_path);
        EXPECT_EQ(s.paths, r.paths);
    }
}

TEST(LibrarySearch, APathIsThatFile)
{
    // A slash in the name turns the search off: neither $ORIGIN nor a default directory may add a
    // path.
    const library_search absolute = search_for("/usr/lib/libz.so.1", x86_64({}, "$ORIGIN"));
    EXPECT_FALSE(absolute.relative_path);
    EXPECT_EQ(absolute.paths, std::vector<std::string>{"/usr/lib/libz.so.1"});
    // Without a leading slash the name yields no path at all, only the flag.
    const library_search relative = search_for("lib/libz.so.1", x86_64({}, "$ORIGIN"));
    EXPECT_TRUE(relative.relative_path);
    EXPECT_TRUE(relative.paths.empty());
}

TEST(LibrarySearch, EachMachinesMultiarchDirectories)
{
    struct row {
        search_origin origin;
        std::string first;
    };
    // The two em_mips rows differ only in their flags, so the machine number alone cannot choose
    // the directory.
    const std::vector<row> rows = {
        {{"/", {}, {}, em_386, false, false}, "/lib/i386-linux-gnu/libz.so.1"},
        {{"/", {}, {}, em_mips, true, false}, "/lib/mips64el-linux-gnuabi64/libz.so.1"},
        {{"/", {}, {}, em_mips, false, true}, "/lib/mips-linux-gnu/libz.so.1"},
        {{"/", {}, {}, em_ppc64, true, false}, "/lib/powerpc64le-linux-gnu/libz.so.1"},
    };
    for (const row &r : rows) {
        const library_search s = search_for("libz.so.1", r.origin);
        // Ends the test here on an empty list, on which front() and back() would be undefined.
        ASSERT_FALSE(s.paths.empty());
        EXPECT_EQ(s.paths.front(), r.first);
        EXPECT_EQ(s.paths.back(), "/usr/lib/libz.so.1");
    }
    // A 32-bit object has no lib64 directories.
    const library_search i386 = search_for("libz.so.1", {"/", {}, {}, em_386, false, false});
    // The six defaults of x86-64 less the two lib64 ones.
    EXPECT_EQ(i386.paths.size(), 4u);
}

} // namespace
