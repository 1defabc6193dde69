// SPDX-License-Identifier: MIT
// The files a run checks, on a tree made here: operands in their order,
// each directory's entries in bytewise order of their names, each file
// once under the first name that reaches it, links to directories not
// followed in a walk, and what is not a file passed over.
#include "file_list.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using elfhash::cli::file_list;
using elfhash::cli::listed_file;

class FileList : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "elfhash-file-list-XXXXXX"; // in the build tree, where ctest runs it
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
    }
    void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }

    std::string at(const std::string &relative) const { return root + "/" + relative; }
    void file(const std::string &relative)
    {
        std::ofstream(at(relative)) << relative;
    }
    void dir(const std::string &relative) { ASSERT_EQ(mkdir(at(relative).c_str(), 0755), 0); }
    void symlink_to(const std::string &target, const std::string &relative)
    {
        ASSERT_EQ(symlink(target.c_str(), at(relative).c_str()), 0);
    }

    // The paths the list gives, each with "+" when the walk found it.
    static std::vector<std::string> listed(file_list l)
    {
        std::vector<std::string> paths;
        listed_file f;
        while (l.next(f)) {
            paths.push_back(f.path + (f.found_in_walk ? "+" : ""));
            EXPECT_EQ(f.problem, "") << f.path;
        }
        return paths;
    }

    std::string root;
};

TEST_F(FileList, OperandsInTheirOrderAndEachFileOnce)
{
    file("b");
    file("a");
    dir("d");
    ASSERT_EQ(link(at("a").c_str(), at("hard").c_str()), 0);
    symlink_to("b", "soft");
    // Standard input and what does not exist are read where named.
    EXPECT_EQ(listed(file_list({at("b"), "-", at("a"), at("missing"), "-", at("hard"), at("soft"),
                                at("b"), at("d")},
                               false)),
              (std::vector<std::string>{at("b"), "-", at("a"), at("missing"), "-", at("d")}));
}

TEST_F(FileList, WalksInBytewiseOrderDepthFirst)
{
    for (const char *d : {"sub", "sub/inner", "lib"})
        dir(d);
    for (const char *f : {"lib.so", "libc.so", "Upper.so", "sub/x", "sub/inner/deep", "sub/A",
                          "lib/z", "\xc3\xa9t\xc3\xa9", "~tilde", "empty"})
        file(f);
    EXPECT_EQ(listed(file_list({root}, true)),
              (std::vector<std::string>{at("Upper.so+"), at("empty+"), at("lib/z+"), at("lib.so+"),
                                        at("libc.so+"), at("sub/A+"), at("sub/inner/deep+"),
                                        at("sub/x+"), at("~tilde+"), at("\xc3\xa9t\xc3\xa9+")}));
    // A trailing slash on the operand gives the same paths.
    EXPECT_EQ(listed(file_list({root + "/"}, true)).size(), 10u);
    EXPECT_EQ(listed(file_list({root + "/"}, true)).front(), at("Upper.so+"));
}

TEST_F(FileList, LinksToDirectoriesAreNotFollowedAndLinkedFilesComeOnce)
{
    dir("real");
    file("real/f");
    file("target");
    symlink_to("real", "a-dir-link");
    symlink_to("target", "b-file-link");
    symlink_to("nowhere", "c-dangling");
    symlink_to(root + "/real", "d-absolute-dir-link");
    ASSERT_EQ(link(at("target").c_str(), at("e-hard").c_str()), 0);
    // The file link comes first in the walk: its name is the one reported.
    EXPECT_EQ(listed(file_list({root}, true)),
              (std::vector<std::string>{at("b-file-link+"), at("real/f+")}));
    // Named first, a file is not reported again by the walk.
    EXPECT_EQ(listed(file_list({at("target"), root}, true)),
              (std::vector<std::string>{at("target"), at("real/f+")}));
    // A link to a directory named as an operand is walked, once.
    EXPECT_EQ(listed(file_list({at("a-dir-link"), at("real"), root}, true)),
              (std::vector<std::string>{at("a-dir-link/f+"), at("b-file-link+")}));
    // Without -r, a directory operand is listed, for the reading to refuse.
    EXPECT_EQ(listed(file_list({at("a-dir-link")}, false)),
              (std::vector<std::string>{at("a-dir-link")}));
}

TEST_F(FileList, WhatIsNotAFileIsPassedOver)
{
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0644), 0);
    symlink_to("/dev/null", "device");
    file("plain");
    EXPECT_EQ(listed(file_list({root}, true)), (std::vector<std::string>{at("plain+")}));
    // Named, they are read: the reading says what they are.
    EXPECT_EQ(listed(file_list({at("pipe"), at("device")}, true)),
              (std::vector<std::string>{at("pipe"), at("device")}));
}

TEST_F(FileList, TheWalkIsLazy)
{
    dir("a");
    file("a/1");
    dir("b");
    file("b/2");
    file("c");
    file_list l({root}, true);
    listed_file f;
    ASSERT_TRUE(l.next(f));
    EXPECT_EQ(f.path, at("a/1"));
    // Gone since its directory was read: passed over, and the rest still comes.
    std::system(("rm -rf '" + at("b") + "'").c_str());
    file("a/0-too-late"); // its directory was read already
    ASSERT_TRUE(l.next(f));
    EXPECT_EQ(f.path, at("c"));
    EXPECT_FALSE(l.next(f));
    EXPECT_FALSE(l.next(f));
}

} // namespace
