// Tolerance ordering of probability vectors: equality within eps, lexicographic
// order otherwise, the one-sided sum for different lengths, and use as a map key.
#include "foundation/eps_compare.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace {

using probs = std::vector<double>;

struct OrderCase {
    double eps;
    probs a;
    probs b;
    bool a_before_b;
    bool b_before_a;
};

TEST(EpsCompare, Cases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<OrderCase> cases = {
        {0.25, {0.5, 0.5}, {0.375, 0.625}, false, false},  // sum exactly eps: equal
        {0.25, {0.5, 0.5}, {0.25, 0.75}, false, true},     // sum 0.5: lexicographic
        // Different lengths: one direction sums 0.5 and meets the prefix rule, the
        // other sums over one index only and finds 0; a map sees one key.
        {0.4, {0.5, 0.5}, {0.5}, false, false},
        {0.1, {0.2, 0.0}, {0.2}, false, false},  // missing entry counts as 0
        {0.1, {0.2}, {0.8, 0.5}, true, false},   // sums 0.6 and 1.1; 0.2 < 0.8
        {0.0, {0.1}, {0.3}, true, false},
        {0.0, {0.1, 0.2}, {0.1, 0.2}, false, false},
        {0.0, {nan, 0.2}, {0.1, 0.2}, false, false},  // a sum that is NaN: equal
        {0.0, {}, {}, false, false},
    };
    for (const auto& c : cases) {
        const eps_compare_ less(c.eps);
        EXPECT_EQ(less(c.a, c.b), c.a_before_b) << "eps " << c.eps << " a<b";
        EXPECT_EQ(less(c.b, c.a), c.b_before_a) << "eps " << c.eps << " b<a";
    }
}

TEST(EpsCompare, MapFindsAKeyWithinTheTolerance) {
    std::map<probs, int, eps_compare_> states(eps_compare_(0.05));
    states[{0.5, 0.5}] = 0;
    states[{0.9, 0.1}] = 1;
    EXPECT_EQ(states.size(), 2u);
    EXPECT_EQ(states.at({0.52, 0.49}), 0);
    EXPECT_EQ(states.at({0.88, 0.11}), 1);
    EXPECT_EQ(states.count({0.7, 0.3}), 0u);
    states[{0.51, 0.5}] = 5;  // within the tolerance of the first key: no new entry
    EXPECT_EQ(states.size(), 2u);
    EXPECT_EQ(states.begin()->first, (probs{0.5, 0.5}));
}

}  // namespace
