// SPDX-License-Identifier: MIT
// The order of the output of files checked at the same time.
#include "ordered_output.hpp"

#include <gtest/gtest.h>

#include "standard_output.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>
#include <vector>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace elfhash::cli;

// Records what reaches it, and when it was flushed, in one string.
struct log_sink : sink {
    std::string log;
    void out(std::string_view text) override { log += "out:" + std::string(text); }
    void err(std::string_view text) override { log += "err:" + std::string(text); }
    void flush() override { log += "|"; }
};

TEST(OrderedOutput, TheOldestWritesThroughTheOthersWaitForTheirTurn)
{
    log_sink s;
    ordered_output output(s);
    auto &a = output.open(3);
    auto &b = output.open(3);
    auto &c = output.open(3);
    c.out("c1 ");
    b.out("b1 ");
    a.out("a1 ");
    EXPECT_EQ(s.log, "out:a1 |");
    b.err("b2 ");
    b.out("b3 ");
    output.close(b); // done, but after a
    c.out("c2 ");
    EXPECT_EQ(s.log, "out:a1 |");
    a.err("a2 ");
    // Then b's text, and c's so far, each flushed before the next; c now
    // writes through.
    output.close(a);
    EXPECT_EQ(s.log, "out:a1 |err:a2 |out:b1 err:b2 out:b3 |out:c1 c2 |");
    c.out("c3 ");
    output.close(c);
    EXPECT_EQ(s.log, "out:a1 |err:a2 |out:b1 err:b2 out:b3 |out:c1 c2 |out:c3 |");
    output.close_all();
}

TEST(OrderedOutput, OpenWaitsForRoomInTheWindow)
{
    log_sink s;
    ordered_output output(s);
    auto &a = output.open(2);
    auto &b = output.open(2);
    std::atomic<bool> opened{false};
    std::thread third([&] {
        output.close(output.open(2));
        opened = true;
    });
    output.close(b);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(opened); // a is still open: two places
    output.close(a);
    third.join();
    EXPECT_TRUE(opened);
    output.close_all();
}

TEST(OrderedOutput, AFailureStopsTheOutputAndIsRethrown)
{
    log_sink s;
    ordered_output output(s);
    auto &a = output.open(1);
    std::thread waiting([&] { EXPECT_THROW(output.open(1), std::runtime_error); });
    output.fail(std::make_exception_ptr(std::runtime_error("standard output: full")));
    waiting.join();
    a.out("lost");
    EXPECT_EQ(s.log, "");
    EXPECT_THROW(output.close_all(), std::runtime_error);
}

// A log_sink whose writes of a text with a '!' fail, as a full disk.
struct failing_sink : log_sink {
    void out(std::string_view text) override
    {
        if (text.find('!') != std::string_view::npos)
            throw write_error("standard output: No space left on device");
        log_sink::out(text);
    }
};

TEST(OrderedOutput, AFailureNamesTheReplacedFilesWhoseTextItLost)
{
    failing_sink s;
    ordered_output output(s);
    auto &a = output.open(9);
    auto &b = output.open(9);
    auto &c = output.open(9);
    auto &d = output.open(9);
    auto &e = output.open(9);
    output.replaced(a, "a");
    a.out("a ");
    output.close(a); // written: b writes through now
    output.replaced(b, "b");
    b.out("b ");
    output.replaced(c, "c");
    c.out("c "); // kept
    d.out("d "); // kept, of a file not replaced
    output.fail(std::make_exception_ptr(std::runtime_error("another file's failure")));
    output.replaced(e, "e");
    e.out("e "); // dropped
    EXPECT_EQ(s.log, "out:a ||out:b |");
    EXPECT_EQ(output.unreported(), (std::vector<std::string>{"c", "e"}));
}

TEST(OrderedOutput, AWriteThatFailsLosesItsFilesText)
{
    failing_sink s;
    ordered_output output(s);
    auto &a = output.open(9);
    auto &b = output.open(9);
    auto &c = output.open(9);
    output.replaced(b, "b");
    b.out("b! "); // kept, and fails once it is b's turn
    output.close(b);
    output.replaced(c, "c");
    c.out("c ");
    output.close(c);
    a.out("a ");
    EXPECT_THROW(output.close(a), write_error);
    output.fail(std::make_exception_ptr(write_error("standard output: No space left on device")));
    EXPECT_EQ(output.unreported(), (std::vector<std::string>{"b", "c"}));

    // The output stops at the failed write, before its thread hands the
    // failure on: the file whose text failed is not passed over by the
    // next close.
    failing_sink u;
    ordered_output racing(u);
    auto &d = racing.open(9);
    auto &e = racing.open(9);
    racing.replaced(e, "e");
    e.out("e! ");
    EXPECT_THROW(racing.close(d), write_error);
    racing.close(e);
    EXPECT_THROW(racing.close_all(), write_error);
    EXPECT_EQ(racing.unreported(), (std::vector<std::string>{"e"}));

    failing_sink t;
    ordered_output alone(t);
    auto &f = alone.open(1);
    alone.replaced(f, "f");
    EXPECT_THROW(f.out("f! "), write_error);
    alone.fail(std::make_exception_ptr(write_error("standard output: No space left on device")));
    EXPECT_EQ(alone.unreported(), (std::vector<std::string>{"f"}));
}

} // namespace

// The stream and text of each write of a log_sink's log, those of one
// stream in a row joined, flushes dropped: what a terminal would show.
std::vector<std::pair<std::string, std::string>> shown(const std::string &log)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t at = 0; at < log.size();) {
        if (log[at] == '|') {
            ++at;
            continue;
        }
        std::string stream = log.substr(at, 3);
        // Texts here are letters: a text ends at a flush, or 3 bytes before
        // the colon of the next tag.
        std::size_t end = std::min(log.find_first_of("|:", at + 4), log.size());
        if (end < log.size() && log[end] == ':')
            end -= 3;
        std::string text = log.substr(at + 4, end - at - 4);
        if (!out.empty() && out.back().first == stream)
            out.back().second += text;
        else
            out.emplace_back(stream, text);
        at = end;
    }
    return out;
}

TEST(OrderedOutput, ALaterFilesLongTextWaitsInATemporaryFile)
{
    using shown_text = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(shown("out:ab|out:c|err:d|out:e"),
              (shown_text{{"out", "abc"}, {"err", "d"}, {"out", "e"}}));
    log_sink s;
    ordered_output output(s);
    auto &a = output.open(2);
    auto &b = output.open(2);
    // Three times what is kept in memory, in pieces to both streams.
    std::string want;
    std::size_t total = 0;
    for (int i = 0; total < 3 * ordered_output::kept_in_memory; ++i) {
        std::string piece(1000 + static_cast<std::size_t>(i % 7000),
                          static_cast<char>('a' + i % 26));
        total += piece.size();
        (i % 5 == 0 ? b.err(piece) : b.out(piece));
        want += (i % 5 == 0 ? "err:" : "out:") + piece;
    }
    output.close(b);
    a.out("first");
    EXPECT_EQ(s.log, "out:first|");
    output.close(a);
    EXPECT_EQ(shown(s.log), shown("out:first" + want));
    output.close_all();
}

TEST(OrderedOutput, AFileThatCannotWaitFailsTheOutput)
{
    const char *tmpdir = std::getenv("TMPDIR");
    std::string saved = tmpdir ? tmpdir : "";
    setenv("TMPDIR", "/nonexistent/elfhash-test", 1);
    log_sink s;
    ordered_output output(s);
    auto &a = output.open(2);
    auto &b = output.open(2);
    EXPECT_THROW(b.out(std::string(2 * ordered_output::kept_in_memory, 'x')), write_error);
    if (tmpdir)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    output.close(a);
}
