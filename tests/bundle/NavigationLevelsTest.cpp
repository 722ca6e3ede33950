// The navigation puzzle's generated levels: the stored tour is the true shortest one.

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "NavigationLevels.h"

namespace {

using bundle::CityPoint;

// Every tour starting at city 0, tried one by one.
double bruteForce(const std::vector<CityPoint>& cities) {
    // Fixing city 0 first and permuting only the rest means each order of the other cities is
    // tried once; because iota leaves them sorted, next_permutation walks all (n - 1)! orders
    // before returning false, 40320 for nine cities.
    std::vector<int> order(cities.size());
    std::iota(order.begin(), order.end(), 0);
    double best = bundle::navigationTourLength(cities, order);
    while (std::next_permutation(order.begin() + 1, order.end())) {
        best = std::min(best, bundle::navigationTourLength(cities, order));
    }
    return best;
}

// Takes the order by value so the sort leaves the caller's tour alone. After sorting, slot i must
// hold i and the size must be n: {2, 0, 1} passes for n = 3, while {0, 0, 2} fails at slot 1.
bool isPermutation(std::vector<int> order, std::size_t n) {
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] != int(i)) {
            return false;
        }
    }
    return order.size() == n;
}

TEST(NavigationLevels, SolverMatchesBruteForce) {
    std::uint32_t seed = 7;
    // A fixed linear congruential step from seed 7 gives the same cities on every run; (seed >> 8)
    // % 900 yields whole coordinates from 0 to 899.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 8) % 900);
    };
    // Nine cities at most keeps the brute force to 8! tours per case.
    for (int n = 2; n <= 9; ++n) {
        for (int round = 0; round < 4; ++round) {
            std::vector<CityPoint> cities;
            for (int i = 0; i < n; ++i) {
                cities.push_back({next(), next()});
            }
            auto [length, tour] = bundle::shortestTour(cities);
            ASSERT_TRUE(isPermutation(tour, cities.size())) << n;
            // The solver's length must equal the best found by trying every order, and also the
            // length recomputed from the tour it returns.
            EXPECT_NEAR(length, bruteForce(cities), 1e-6) << n;
            EXPECT_NEAR(length, bundle::navigationTourLength(cities, tour), 1e-9);
        }
    }
    // A square: the perimeter, not a crossing tour.
    auto square = bundle::shortestTour({{0, 0}, {100, 100}, {100, 0}, {0, 100}});
    EXPECT_NEAR(square.first, 400.0, 1e-9);
}

TEST(NavigationLevels, EveryLevelStoresItsShortestTourAndGrowsHarder) {
    // Carried across stages, so the city count may never drop from stage 0 level 0 through stage 2
    // level 9.
    int previousCount = 0;
    for (int stage = 0; stage < 3; ++stage) {
        for (int level = 0; level < 10; ++level) {
            SCOPED_TRACE(bundle::navigationLevelName(stage, level));
            const bundle::NavigationLevel l = bundle::navigationLevel(stage, level);
            const std::size_t n = l.cities.size();
            EXPECT_GE(int(n), previousCount);
            previousCount = int(n);
            ASSERT_TRUE(isPermutation(l.tour, n));
            EXPECT_NEAR(l.length, bundle::navigationTourLength(l.cities, l.tour), 1e-9);
            // Larger levels are only checked against their own recomputed length, since trying
            // every order grows factorially.
            if (n <= 9) {
                EXPECT_NEAR(l.length, bruteForce(l.cities), 1e-6);
            }
            for (const CityPoint& c : l.cities) {
                EXPECT_TRUE(c.x >= 60 && c.x <= bundle::kNavigationMapWidth - 60);
                EXPECT_TRUE(c.y >= 80 && c.y <= bundle::kNavigationMapHeight - 60);
                // On the centred overview (ratio 0.55) every dot is clear of the menu tab's
                // strip on the left and of the undo button at (423, 12).
                const float ox = (480 - 0.55f * bundle::kNavigationMapWidth) * 0.5f;
                const float oy = (320 - 0.55f * bundle::kNavigationMapHeight) * 0.5f;
                const float sx = c.x * 0.55f + ox, sy = c.y * 0.55f + oy + 8;
                EXPECT_GE(sx, 60.0f) << c.x;
                EXPECT_FALSE(sx > 400 && sy < 80) << c.x << "," << c.y;
            }

            // The file holds N, the positions, the tour and the length, in that order.
            std::string error;
            auto bytes = bundle::writeNavigationLevel(l, &error);
            ASSERT_FALSE(bytes.empty()) << error;
            plist_t root = nullptr;
            plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                              std::uint32_t(bytes.size()), &root);
            ASSERT_TRUE(root);
            ASSERT_EQ(plist_get_node_type(root), PLIST_ARRAY);
            // One count, three entries per city and one length: five cities give 17 items, with
            // the length at index 16.
            ASSERT_EQ(plist_array_get_size(root), 3 * n + 2);
            std::uint64_t count = 0;
            plist_get_uint_val(plist_array_get_item(root, 0), &count);
            EXPECT_EQ(count, n);
            double stored = 0;
            plist_get_real_val(plist_array_get_item(root, std::uint32_t(3 * n + 1)), &stored);
            EXPECT_DOUBLE_EQ(stored, l.length);
            plist_free(root);
        }
    }
    // The hardest level must have at least eight more cities than the first.
    EXPECT_GE(bundle::navigationLevel(2, 9).cities.size(),
              bundle::navigationLevel(0, 0).cities.size() + 8);
}

}  // namespace

namespace {

// The tutorial's map part ends with the whole first tour over the map.
TEST(NavigationLevels, FilmEndsWithTheWholeTour) {
    platform::Image first(480, 320), last(480, 320);
    // Frame 0 and frame 59 of a 60-frame film are the first and last pictures painted.
    bundle::paintNavigationFilm(0, 60, first);
    bundle::paintNavigationFilm(59, 60, last);
    const bundle::NavigationLevel level = bundle::navigationLevel(0, 0);
    const bundle::CityPoint& a = level.cities[level.tour[0]];
    const bundle::CityPoint& b = level.cities[level.tour[1]];
    // Averaging the two cities halves their sum, and the half-size map halves it again, hence /4:
    // cities at (100, 200) and (300, 400) give (100, 150).
    const int mx = int((a.x + b.x) / 4), my = int((a.y + b.y) / 4);  // mid-leg, map at half size
    const std::uint8_t* route = last.at(mx, my);
    // In the last frame the mid-leg pixel is high in channel 0 and low in channel 2, and channel 2
    // differs from the first frame, so the route is drawn by the end but not at the start.
    EXPECT_GT(route[0], 200);
    EXPECT_LT(route[2], 80);
    EXPECT_NE(first.at(mx, my)[2], route[2]);
}

}  // namespace
