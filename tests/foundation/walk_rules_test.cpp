// The letter drawn from a probability row by one uniform, and the random start rule.
#include "foundation/walk_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

struct DrawCase {
    std::vector<double> row;
    std::size_t k;
    double u;
    std::uint32_t expected;
};

TEST(DrawLetter, Cases) {
    const std::vector<DrawCase> cases = {
        {{0.2, 0.3, 0.5}, 3, 0.2, 0},  // the running sum reaches u exactly
        {{0.2, 0.3, 0.5}, 3, 0.45, 1},
        {{0.2, 0.3, 0.5}, 3, 0.9, 2},  // the last entry is never read
        {{0.0, 1.0}, 2, 0.0, 0},       // u = 0 gives letter 0 even when its entry is 0
        {{0.1, 0.1, 0.1}, 3, 0.5, 2},  // a row short of u yields the last letter
        {{0.7}, 1, 0.9, 0},            // one letter
        {{}, 0, 0.3, 0},               // no letters at all
        {{0.3}, 3, 0.2, 0},            // missing entries count as 0 ...
        {{0.3}, 3, 0.5, 2},            // ... so the last letter takes what the row lacks
        {{}, 2, 0.0, 0},               // an empty row's sum 0 reaches only u = 0
        {{}, 2, 0.4, 1},
    };
    for (const DrawCase& c : cases)
        EXPECT_EQ(draw_letter(c.row, c.k, c.u), symbol(c.expected)) << "k " << c.k << ", u " << c.u;
}

TEST(StartState, FewerThanThreeRowsStartInStateZero) {
    for (std::size_t rows : {0, 1, 2}) EXPECT_EQ(random_start_state(rows), 0) << rows;
}

TEST(StartState, IsTheNextPlatformValueModuloRowsMinusOne) {
    srandom(99);
    const int next = rand();
    srandom(99);
    EXPECT_EQ(platform_start_state(7), next % 6);
    for (int i = 0; i < 100; ++i) EXPECT_LT(random_start_state(4), 3);
}

}  // namespace
