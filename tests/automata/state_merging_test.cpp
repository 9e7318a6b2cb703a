// Merging the first pair of states whose probability rows lie within a tolerance.
#include "automata/state_merging.h"

#include <gtest/gtest.h>

#include "foundation/numeric.h"
#include "tests/automata/algebra_fixtures.h"

namespace {


// Two states that swap on every symbol, with the given rows.
PFSA swapping(const std::vector<double>& row0, const std::vector<double>& row1) {
    return PFSA(probabilities({row0, row1}), transitions({{1, 1}, {0, 0}}));
}

TEST(MergeStates, Thresholds) {
    struct Case {
        std::vector<double> row0, row1;
        double eps;
        bool merged;
    };
    const Case cases[] = {
        {{0.5, 0.5}, {0.5, 0.5}, 0.0001, true},
        {{0.5, 0.5}, {0.75, 0.25}, 0.25, false},  // distance equals eps: not closer
        {{0.5, 0.5}, {0.75, 0.25}, 0.3, true},
        {{0.5, 0.5}, {0.5, 0.5, 0}, 100, false},  // lengths differ: distance 100
        {{0.5, 0.5}, {0.5, 0.5}, 0, false},
        {{0.5, 0.5}, {0.5, 0.5}, -1, false},
    };
    for (const Case& c : cases) {
        PFSA m = swapping(c.row0, c.row1);
        const pit_table before = m.pit;
        EXPECT_EQ(SCC_UTIL__::merge_states(m, c.eps), c.merged) << "eps " << c.eps;
        EXPECT_EQ(m.aut.size(), c.merged ? 1u : 2u) << "eps " << c.eps;
        if (!c.merged) {
            EXPECT_EQ(m.pit, before) << "eps " << c.eps;
        }
    }
}

TEST(MergeStates, MergedPairBecomesOneLoopingState) {
    PFSA m = swapping({0.5, 0.5}, {0.5, 0.5});
    ASSERT_TRUE(SCC_UTIL__::merge_states(m, 0.0001));
    EXPECT_EQ(m.aut, transitions({{0, 0}}));
    EXPECT_EQ(m.pit, probabilities({{0.5, 0.5}}));
    EXPECT_EQ(m.num_states, 1u);
}

TEST(MergeStates, TakesTheLexicographicallyFirstPair) {
    // Three rows within eps of each other on a cycle 0 → 1 → 2 → 0 with self-loops on
    // symbol 1. Merging 0 and 1 leaves state 0 (its own row) as the first completed
    // component; merging 1 and 2 would have left state 1's row.
    PFSA m(probabilities({{0.5, 0.5}, {0.50001, 0.49999}, {0.50002, 0.49998}}),
           transitions({{1, 0}, {2, 1}, {0, 2}}));
    ASSERT_TRUE(SCC_UTIL__::merge_states(m, 0.0001));
    EXPECT_EQ(m.pit, probabilities({{0.5, 0.5}}));
}

TEST(MergeStates, KeepsTheRestOfTheAutomaton) {
    // States 1 and 3 have equal rows; 0 → 1 → 2 → 3 → 0 becomes 0 → 1 → 2 → 1.
    PFSA m(probabilities({{0.9, 0.1}, {0.5, 0.5}, {0.2, 0.8}, {0.5, 0.5}}),
           transitions({{1, 1}, {2, 2}, {3, 3}, {0, 0}}));
    ASSERT_TRUE(SCC_UTIL__::merge_states(m, 0.0001));
    // State 0 loses its incoming transition; {1, 2} is kept and renumbered.
    EXPECT_EQ(m.aut, transitions({{1, 1}, {0, 0}}));
    EXPECT_EQ(m.pit, probabilities({{0.5, 0.5}, {0.2, 0.8}}));
}

TEST(MergeStates, MergedAutomatonHasNoCrossedRows) {
    PFSA m = swapping({0.5, 0.5}, {0.5, 0.5});
    m.Xpit = probabilities({{1, 0}, {0, 1}});
    ASSERT_TRUE(SCC_UTIL__::merge_states(m, 0.0001));
    EXPECT_TRUE(m.Xpit.empty());
}

TEST(MergeStates, OneStateIsNeverMerged) {
    PFSA m(probabilities({{1}}), transitions({{0}}));
    EXPECT_FALSE(SCC_UTIL__::merge_states(m, 1.0));
    PFSA empty;
    EXPECT_FALSE(SCC_UTIL__::merge_states(empty, 1.0));
}

// Rows drawn from a few prototypes, so that many pairs lie within the tolerance.
PFSA clustered_automaton(int states, unsigned seed) {
    PFSA m = algebra_test::random_automaton(states, 2, seed);
    const std::vector<std::vector<double>> prototypes = {{0.1, 0.9}, {0.5, 0.5}, {0.8, 0.2}};
    for (auto& [state, row] : m.pit) row = prototypes[(state * 7 + seed) % prototypes.size()];
    return m;
}

TEST(MergeStates, RepeatedMergingEndsAndLowersTheStateCountEachTime) {
    for (unsigned seed = 1; seed <= 20; ++seed) {  // fixed seeds: reproducible automata
        PFSA m = clustered_automaton(12, seed);
        std::size_t states = m.aut.size();
        int merges = 0;
        while (SCC_UTIL__::merge_states(m, 0.0001)) {
            ASSERT_LT(m.aut.size(), states) << "seed " << seed;
            states = m.aut.size();
            ASSERT_LE(++merges, 12) << "seed " << seed;
        }
        // No pair left within the tolerance.
        for (const auto& [i, row_i] : m.pit)
            for (const auto& [j, row_j] : m.pit)
                if (i < j) {
                    EXPECT_GE(vec_distance(row_i, row_j), 0.0001) << "seed " << seed;
                }
    }
}

}  // namespace
