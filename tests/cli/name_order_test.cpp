// SPDX-License-Identifier: MIT
// The order names are hashed in: every name placed once, the string table
// read forward a granule at a time, and the counts bounded by the number
// of names however large the table claims to be.
#include "name_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace {

using elfhash::cli::name_order;

// Feeds lists of name offsets through name_order and checks the order it gives back. Each case
// supplies a table size and offsets, and one parameterised test counts every offset, closes the
// counting with counted(), then asks for a place per name. The places must form a permutation, and
// the offsets read in place order must never step back to an earlier granule.
struct order_case {
    const char *what;
    std::uint64_t table_size;
    std::vector<std::uint32_t> offsets; // of the names, in symbol order
};

// With step 0 every name gets the same offset, so shuffled(1000, 0, 63) is 1000 copies of 63. The
// fixed seed keeps a failing order repeatable.
std::vector<std::uint32_t> shuffled(std::uint32_t count, std::uint32_t step, std::uint32_t from = 0)
{
    std::vector<std::uint32_t> v;
    for (std::uint32_t k = 0; k < count; ++k)
        v.push_back(from + k * step);
    std::shuffle(v.begin(), v.end(), std::mt19937(7));
    return v;
}

class NameOrder : public testing::TestWithParam<order_case> {};

TEST_P(NameOrder, PlacesEachNameOnceAndGoesForwardAGranuleAtATime)
{
    const order_case &c = GetParam();
    name_order order(c.table_size, c.offsets.size());
    // For three names the bound is max(3 / 4, 1) * 2 = 2, so a table of 2^40 bytes needs a huge
    // granule.
    EXPECT_LE(c.table_size / order.granule(), std::max<std::size_t>(c.offsets.size() / 4, 1) * 2)
        << "counts beyond the number of names";
    for (std::uint32_t o : c.offsets)
        order.count(o);
    order.counted();
    std::vector<std::uint32_t> place;
    for (std::uint32_t o : c.offsets)
        place.push_back(order.place(o));

    const std::vector<std::uint32_t> &by_place = order.offsets();
    ASSERT_EQ(by_place.size(), c.offsets.size());
    std::vector<std::uint32_t> sorted = place;
    std::sort(sorted.begin(), sorted.end());
    // Asserted, since the next loop uses each place as an index into by_place.
    for (std::size_t k = 0; k < sorted.size(); ++k)
        ASSERT_EQ(sorted[k], k) << "a place given twice, or none";
    for (std::size_t k = 0; k < place.size(); ++k)
        EXPECT_EQ(by_place[place[k]], c.offsets[k]);
    // Only granules are compared, so offsets inside one granule may come in either order.
    for (std::size_t p = 1; p < by_place.size(); ++p)
        EXPECT_LE(by_place[p - 1] / order.granule(), by_place[p] / order.granule())
            << "backwards at place " << p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameOrder,
    testing::Values(order_case{"names 70 bytes apart", 70 * 5000, shuffled(5000, 70)},
                    order_case{"names that share one offset", 1 << 20,
                               std::vector<std::uint32_t>(300, 12345)},
                    order_case{"a table of 2^40 bytes and three names",
                               std::uint64_t{1} << 40,
                               {0xffffffffu, 0, 77}},
                    order_case{"names at the table's last byte", 4096, {4095, 4095, 0, 2048}},
                    order_case{"no names", 1 << 30, {}},
                    order_case{"more names than bytes", 64, shuffled(1000, 0, 63)}),
    [](const testing::TestParamInfo<order_case> &param) {
        // Test names may hold only letters, digits and underscores, so "2^40" becomes "2_40".
        std::string n = param.param.what;
        std::replace_if(
            n.begin(), n.end(),
            [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return n;
    });

} // namespace
