// Prediction with automata: the stated start beliefs and rows, bit-for-bit agreement
// with the dense rule, a belief that follows long sequences, inputs that do not fit,
// visit shares, and the crossed prediction of a model file read back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "automata/model_reader.h"
#include "automata/pfsa.h"
#include "derived_reference.h"
#include "model_dir.h"

namespace {

using namespace derived_test;
using rows = std::vector<std::vector<double>>;

// Two states; symbol s leads to state s. Crossed rows over three symbols.
PFSA crossed_two_state() {
    PFSA m = unwalked({{0.9, 0.1}, {0.2, 0.8}}, {{0, 1}, {0, 1}});
    m.Xpit = probabilities({{0.7, 0.2, 0.1}, {0.1, 0.3, 0.6}});
    return m;
}

// Σ_l b[l]·table[l][k], summed as the rows are.
std::vector<double> weighted(const std::vector<double>& b, const pit_table& table) {
    std::vector<double> row(table.at(0).size(), 0.0);
    for (std::size_t l = 0; l < b.size(); ++l)
        for (std::size_t k = 0; k < row.size(); ++k)
            row[k] += b[l] * table.at(static_cast<int>(l))[k];
    return row;
}

// v plus 1e-6 per state, normalised: the belief after an empty sequence.
std::vector<double> smoothed(std::vector<double> v) {
    double total = 0.0;
    for (double& p : v) {
        p = 1e-6 + p;
        total += p;
    }
    for (double& p : v) p = p / total;
    return v;
}

double sum(const std::vector<double>& v) {
    double total = 0.0;
    for (double p : v) total += p;
    return total;
}

// ---- the stated results ----

TEST(Prediction, OneRowPerStepAndAtLeastOne) {
    PFSA m = crossed_two_state();
    EXPECT_EQ(m.run(letters({0, 1}), 0).size(), 1u);
    EXPECT_EQ(m.run(letters({0, 1}), 1).size(), 1u);
    EXPECT_EQ(m.run(letters({0, 1}), 5).size(), 5u);
    EXPECT_EQ(m.runX(letters({0, 1}), 3, 1).size(), 3u);
}

TEST(Prediction, EmptySequenceStartsFromStationaryPlusSmoothing) {
    PFSA m = crossed_two_state();
    const rows own = m.run({}, 1);
    EXPECT_EQ(own, rows({weighted(smoothed(m.Stationary), m.pit)}));
    EXPECT_EQ(m.runX({}, 1), rows({weighted(smoothed(m.Stationary), m.Xpit)}));
}

TEST(Prediction, OneStateLoopPredictsItsRowEveryStep) {
    PFSA m = unwalked({{0.25, 0.75}}, {{0, 0}});
    for (const auto& row : m.run(letters({1, 0, 1, 1}), 4))
        EXPECT_EQ(row, std::vector<double>({0.25, 0.75}));
}

TEST(Prediction, ModesChooseTheStartBelief) {
    PFSA m = crossed_two_state();
    EXPECT_EQ(m.runX({}, 1, "uniform"), rows({weighted(smoothed({0.5, 0.5}), m.Xpit)}));
    const std::vector<symbol> seq = letters({1, 0, 0, 1});
    EXPECT_EQ(m.runX(seq, 3, "anything else"), m.runX(seq, 3, 0));
    // With two rows the random start rule always gives state 0.
    EXPECT_EQ(m.runX(seq, 3, "random"), m.runX(seq, 3, 0));
    // The parallel stationary build gives the serial one's bits.
    PFSA serial = crossed_two_state();
    EXPECT_EQ(m.runX(seq, 3, "stationary"), serial.runX(seq, 3));
}

TEST(Prediction, StateStartIsTheOneHotStartAndReportsTheReachedBelief) {
    PFSA m = random_automaton(5, 2, 21, 0.1);
    m.Xpit = random_automaton(5, 3, 22).pit;
    const std::vector<symbol> seq = letters({1, 1, 0, 1});
    std::vector<double> reached;
    EXPECT_EQ(m.runX(seq, 4, 2), m.runX(seq, 4, {0, 0, 1, 0, 0}, reached));
    EXPECT_EQ(reached, dense_belief(m, seq, {0, 0, 1, 0, 0}));
}

TEST(Prediction, LaterRowsLoseTheMassOfMissingTransitions) {
    PFSA m = unwalked({{0.5, 0.5}, {0.5, 0.5}}, {{1, -1}, {0, 1}});
    const rows r = m.run({}, 3);
    EXPECT_NEAR(sum(r[0]), 1.0, 1e-12);
    EXPECT_LT(sum(r[1]), 0.9);
    EXPECT_LT(sum(r[2]), sum(r[1]));
}

TEST(Prediction, MatchesTheDenseRuleBitForBit) {
    for (unsigned seed : {1u, 2u, 3u}) {
        PFSA m = random_automaton(6, 3, seed, 0.2);
        m.Xpit = random_automaton(6, 4, seed + 50).pit;
        const std::vector<double> start = {0.1, 0.3, 0.05, 0.25, 0.2, 0.1};
        for (std::size_t length : {0u, 1u, 7u, 30u}) {
            const std::vector<symbol> seq = random_sequence(length, 3, seed + 7);
            std::vector<double> reached;
            const rows got = m.runX(seq, 4, start, reached);
            const std::vector<double> b = dense_belief(m, seq, start);
            EXPECT_EQ(reached, b) << "seed " << seed << " length " << length;
            EXPECT_EQ(got, dense_rows(m, b, m.Xpit, 4, 4));
            EXPECT_EQ(m.runX(seq, 2, 3),
                      dense_rows(m, dense_belief(m, seq, {0, 0, 0, 1, 0, 0}), m.Xpit, 4, 2));
        }
    }
}

// ---- a belief that follows the sequence ----

TEST(Prediction, BeliefFollowsLongSequences) {
    // 300 symbols have probability far below 1e-6; the belief must still sit on the state
    // the last symbol leads to, not drift to uniform.
    PFSA m = crossed_two_state();
    std::vector<symbol> seq = random_sequence(300, 2, 9);
    seq.back() = symbol(1);
    const double total = (1e-6 + 0.0) + (1e-6 + 1.0);
    const std::vector<double> expected = {(1e-6 + 0.0) / total, (1e-6 + 1.0) / total};
    std::vector<double> reached;
    m.runX(seq, 1, {0.5, 0.5}, reached);
    EXPECT_EQ(reached, expected);
    const rows r = m.runX(seq, 1);
    EXPECT_NEAR(r[0][2], 0.6, 1e-5);
    EXPECT_EQ(m.runX(seq, 1, 0), rows({weighted(expected, m.Xpit)}));
}

TEST(Prediction, ImpossibleSequenceLeavesOnlyTheSmoothing) {
    PFSA m = unwalked({{0.5, 0.5}, {0.5, 0.5}}, {{1, -1}, {0, 1}});
    m.Xpit = probabilities({{1.0, 0.0}, {0.0, 1.0}});
    std::vector<double> reached;
    m.runX(letters({1, 0, 1}), 1, {1.0, 0.0}, reached);  // state 0 has no transition on 1
    EXPECT_EQ(reached, std::vector<double>({0.5, 0.5}));
}

// ---- inputs that do not fit ----

TEST(Prediction, CrossedRowsMustCoverEveryState) {
    PFSA m = crossed_two_state();
    const std::vector<symbol> seq = letters({0, 1});
    for (const pit_table& xpit : {pit_table(), probabilities({{0.5, 0.5}}),
                                  pit_table({{1, {0.5, 0.5}}, {2, {0.5, 0.5}}})}) {
        m.Xpit = xpit;
        EXPECT_TRUE(m.runX(seq, 2).empty());
        EXPECT_TRUE(m.runX(seq, 2, "uniform").empty());
        EXPECT_TRUE(m.runX(seq, 2, 0).empty());
    }
}

TEST(Prediction, ForeignSymbolsOrStartsGiveNoRows) {
    PFSA m = crossed_two_state();
    EXPECT_TRUE(m.run(letters({0, 2}), 1).empty());
    EXPECT_TRUE(m.runX(letters({5}), 1).empty());
    EXPECT_TRUE(m.runX(letters({0}), 1, 2).empty());
    EXPECT_TRUE(m.runX(letters({0}), 1, -1).empty());
    std::vector<double> reached = {0.3, 0.7};
    EXPECT_TRUE(m.runX(letters({0}), 1, {1.0}, reached).empty());
    EXPECT_TRUE(reached.empty());
    PFSA none;
    EXPECT_TRUE(none.run({}, 1).empty());
}

// ---- visit shares ----

TEST(VisitShares, MultiplesOfOneOverLengthSummingToOne) {
    PFSA m = unwalked({{0.5, 0.5}, {0.5, 0.5}}, {{0, 1}, {0, 1}});
    const std::vector<double> shares = m.run_graph(letters({1, 1, 0, 1, 0}));
    // Two rows: the walk starts in state 0, and the state after the last symbol is not counted.
    EXPECT_EQ(shares, std::vector<double>({2.0 / 5, 3.0 / 5}));
    EXPECT_EQ(m.current_state, 0);
}

TEST(VisitShares, EmptySequenceVisitsNothing) {
    PFSA m = unwalked({{0.5, 0.5}, {0.5, 0.5}}, {{0, 1}, {0, 1}});
    EXPECT_EQ(m.run_graph({}), std::vector<double>({0.0, 0.0}));
    PFSA none;
    EXPECT_TRUE(none.run_graph(letters({0})).empty());
}

TEST(VisitShares, WalkEndsAtAMissingTransition) {
    PFSA m = unwalked({{0.5, 0.5}, {0.5, 0.5}}, {{1, -1}, {0, 1}});
    // 0 -0-> 1 -0-> 0, then state 0 has no transition on 1: three of four symbols read.
    EXPECT_EQ(m.run_graph(letters({0, 0, 1, 1})), std::vector<double>({0.5, 0.25}));
    EXPECT_EQ(m.current_state, 0);
}

// ---- a model file read back ----

TEST(Prediction, CrossedModelFileReadBackPredictsTheTarget) {
    // The target at delay 1 is the negated last source symbol nine times in ten; the
    // states are the last source symbol, as the tool would infer them.
    const model_dir dir;
    const std::string path = dir.write(
        "#SEQNAME\n0\n#SEQNAMEB\n1\n#CONNX\n0 1 \n0 1 \n\n#PITILDE\n0.1 0.9 \n0.9 0.1 \n\n"
        "#DELAY\n1\n#ANNERR \n0.02\n#MRGEPS \n0.05\n#GAMMA \n0.53\n");
    PFSA m = SCC_UTIL__::read_mc(path, "XPFSA");
    for (std::uint32_t last : {0u, 1u}) {
        std::vector<symbol> history = random_sequence(80, 2, 3 + last);
        history.back() = symbol(last);
        const rows r = m.runX(history, 1);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_GT(r[0][1 - last], 0.85) << "history ending in " << last;
    }
}

}  // namespace
