// Probability vectors in single precision, entropy, distances, the zero test, the
// log-ratio product and the clock seed.
#include "foundation/numeric.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>

namespace {

using probs = std::vector<double>;

TEST(MkStochastic, Cases) {
    const std::vector<std::pair<letter_counts, probs>> cases = {
        {{{0, 1}, {2, 3}}, {0.25, 0, 0.75}},
        {{{2, 0}}, {0, 0, 0}},
        {{}, {}},
        {{{1, 4}}, {0, 1}},
        // Single-precision thirds, not the double-precision ones.
        {{{0, 1}, {1, 2}}, {0.3333333432674408, 0.6666666865348816}},
    };
    for (const auto& c : cases) EXPECT_EQ(mk_stochastic(c.first), c.second);
}

TEST(MkStochastic, LargeCountsEnterTheTotalInSinglePrecision) {
    // 2^24 + 1 rounds to 2^24 as a float, so the total is 2^24 and the share exactly 1.
    EXPECT_EQ(mk_stochastic({{0, (1u << 24) + 1}}), probs{1.0});
}

TEST(MkStochastic, WordTableFormReplacesAndKeeps) {
    const Phi_table phi = {{{0}, {{0, 1}, {1, 1}}}, {{1, 1}, {{1, 2}}}};
    std::map<word_t, probs> out = {{{1, 1}, {9}}, {{7}, {0.5}}};
    mk_stochastic(phi, out);
    EXPECT_EQ(out.at({0}), (probs{0.5, 0.5}));
    EXPECT_EQ(out.at({1, 1}), (probs{0, 1}));
    EXPECT_EQ(out.at({7}), probs{0.5});  // word the table lacks stays
    EXPECT_EQ(out.size(), 3u);
}

TEST(DistEntropy, Cases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<probs, double>> cases = {
        {{0.5, 0.5}, 1.0},
        {{1}, 0.0},
        {{}, 0.0},
        {{0.25, 0.25, 0.5}, 1.5},
        {{0.5, -0.5, 0.5, nan}, 1.0},  // negative and NaN skipped
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(dist_entropy(c.first), c.second);
    EXPECT_FALSE(std::signbit(dist_entropy({1.0})));  // zero entropy prints as 0, not -0
}

TEST(VecDistance, Cases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(vec_distance({0, 1}, {0, 1, 2}), 100.0);
    EXPECT_EQ(vec_distance({}, {}), 0.0);
    EXPECT_EQ(vec_distance({0.5, 0.25}, {0.25, 1.0}), 0.75);
    EXPECT_EQ(vec_distance({nan, 0.5}, {0, 0.25}), 0.25);  // NaN does not raise the maximum
}

TEST(L2dev, Cases) {
    EXPECT_EQ(l2dev({{0, 1}, {1, 1}}, {{0, 1}, {2, 1}}), -1.0);  // lengths 2 and 3
    EXPECT_EQ(l2dev({}, {}), 0.0);
    EXPECT_EQ(l2dev({{0, 1}, {1, 1}}, {{0, 1}, {1, 0}}), 0.5);  // 0.25 + 0.25, no root
}

TEST(Zero, Cases) {
    EXPECT_TRUE(zero({}));
    EXPECT_TRUE(zero({{0, 0}, {3, 0}}));
    EXPECT_FALSE(zero({{0, 0}, {3, 1}}));
}

TEST(InnerProd, Values) {
    EXPECT_EQ(SCC_INNER_PROD__::mult({}, {}), 0.0);
    EXPECT_EQ(SCC_INNER_PROD__::mult({0.5}, {0.2}), 0.0);
    const double expected = std::log(0.5 / (0.25 + 1e-15)) * std::log(0.1 / (0.2 + 1e-15)) +
                            std::log(0.25 / (0.125 + 1e-15)) * std::log(0.2 / (0.4 + 1e-15));
    EXPECT_EQ(SCC_INNER_PROD__::mult({0.5, 0.25, 0.125}, {0.1, 0.2, 0.4}), expected);
    EXPECT_TRUE(std::isfinite(SCC_INNER_PROD__::mult({0.5, 0.0}, {0.5, 0.0})));  // zero successor
}

TEST(InnerProdDeathTest, SizeMismatchEndsTheProcess) {
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the message goes to standard output
            SCC_INNER_PROD__::mult({1, 2}, {1});
        },
        testing::ExitedWithCode(1),
        "^ERROR: SIZE MISMATCH in function double SCC_INNER_PROD__::mult");
}

TEST(RandomSeed, BelowTwoToThe32) {
    for (int i = 0; i < 1000; ++i) EXPECT_LT(random_seed(), 1ul << 32);
}

}  // namespace
