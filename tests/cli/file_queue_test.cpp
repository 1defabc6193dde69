// SPDX-License-Identifier: MIT
// The files of a run as several workers take them from the queue: each
// file once, and what each worker does on taking one (its place in the
// output) in the files' order, however the workers race.
#include "file_queue.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using elfhash::cli::file_list;
using elfhash::cli::file_queue;
using elfhash::cli::listed_file;

// Names that are not there: the list gives each as it is named.
std::vector<std::string> names(std::size_t n)
{
    std::vector<std::string> v;
    for (std::size_t k = 0; k < n; ++k)
        v.push_back("no-such-file-" + std::to_string(k));
    return v;
}

// The order in which four workers took their places, by name.
std::vector<std::string> places_taken(std::size_t n)
{
    file_list files(names(n), false);
    file_queue queue(files);
    std::mutex taken_mutex;
    std::vector<std::string> taken;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            listed_file f;
            while (queue.next(f, [&] {
                std::lock_guard<std::mutex> lock(taken_mutex);
                taken.push_back(f.path);
            }))
                ;
        });
    for (std::thread &t : workers)
        t.join();
    return taken;
}

TEST(FileQueue, GivesEachFileOnceAndTheirPlacesInOrder)
{
    EXPECT_EQ(places_taken(1000), names(1000));
}

} // namespace
