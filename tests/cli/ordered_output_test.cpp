// SPDX-License-Identifier: MIT
// The order of the output of files checked at the same time.
#include "ordered_output.hpp"

#include <gtest/gtest.h>

#include <atomic>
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
    output.close(a); // then b's text, and c's so far; c now writes through
    EXPECT_EQ(s.log, "out:a1 |err:a2 |out:b1 err:b2 out:b3 out:c1 c2 |");
    c.out("c3 ");
    output.close(c);
    EXPECT_EQ(s.log, "out:a1 |err:a2 |out:b1 err:b2 out:b3 out:c1 c2 |out:c3 ||");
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

} // namespace
