// Single-stream inference: the deterministic steps (Sync, Eps, Aut, Pit) exactly, the
// recovery of known processes, and the two selections with their degenerate inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "automata/candidate_selection.h"
#include "automata/morvane.h"
#include "foundation/random_source.h"
#include "inference_streams.h"

namespace {

using namespace inference_test;
namespace cs = candidate_selection;

// Seed of the generated golden-mean stream; 10^5 letters estimate each row to about
// 0.003, well inside the 0.02 asked of the selected model.
constexpr std::uint32_t golden_seed = 20240611;
constexpr std::size_t recovery_length = 100000;

void expect_rows_near(const pit_table& pit, const std::vector<std::vector<double>>& rows) {
    ASSERT_EQ(pit.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        EXPECT_LT(row_gap(pit.at(static_cast<int>(r)), rows[r]), 0.02) << "state " << r;
}

void expect_no_selection(const morvane& m) {
    EXPECT_TRUE(m.model.aut.empty());
    EXPECT_TRUE(m.model.pit.empty());
    EXPECT_EQ(m.ann_err, 10000.0);
    EXPECT_EQ(m.mrg_eps, 0.0);
}

TEST(SingleStreamBuiltin, AlternatingStreamGivesSyncZeroAndItsTwoStateTable) {
    const morvane m(alternating(1000), 2);
    EXPECT_EQ(m.Sync, letters({0}));
    EXPECT_EQ(m.Eps, sweep(0.02, 0.2, 0.02));
    ASSERT_EQ(m.Aut.size(), 10u);
    const pit_table rows = {{0, {0.0, 1.0}}, {1, {1.0, 0.0}}};
    for (std::size_t i = 0; i < m.Aut.size(); ++i) {
        EXPECT_EQ(m.Aut[i], alternating_table()) << "tolerance " << m.Eps[i];
        EXPECT_EQ(m.Pit[i], rows) << "tolerance " << m.Eps[i];
    }
    EXPECT_EQ(m.model.aut, alternating_table());
    EXPECT_EQ(m.model.pit, rows);
    EXPECT_LT(m.ann_err, 10000.0);
}

TEST(SingleStreamBuiltin, RecoversTheGoldenMeanProcessAtEveryTolerance) {
    const morvane m(golden_mean(recovery_length, golden_seed), 2);
    EXPECT_EQ(m.Sync, letters({1}));
    ASSERT_EQ(m.Eps, sweep(0.02, 0.2, 0.02));
    for (std::size_t i = 0; i < m.Aut.size(); ++i) {
        EXPECT_EQ(m.Aut[i], golden_mean_table()) << "tolerance " << m.Eps[i];
        expect_rows_near(m.Pit[i], golden_mean_rows());
    }
    EXPECT_EQ(m.model.aut, golden_mean_table());
    expect_rows_near(m.model.pit, golden_mean_rows());
    EXPECT_EQ(m.model.aut.size(), m.model.num_states);  // a complete automaton
}

TEST(SingleStreamBuiltin, NeverScoresSingleStateCandidates) {
    // A constant stream gives only one-state candidates.
    const morvane m(constant(500, 0), 2);
    ASSERT_FALSE(m.Aut.empty());
    for (const aut_table& A : m.Aut) EXPECT_EQ(A.size(), 1u);
    expect_no_selection(m);
}

TEST(SingleStreamBuiltin, SetsItsOwnEvaluationDepth) {
    EXPECT_EQ(morvane(alternating(100), 2).EVALUATION_DEPTH, 5u);
    // k^depth stays within the 10000 generated letters.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
        {1, 5}, {2, 5}, {6, 5}, {7, 4}, {10, 4}, {11, 3}, {100, 2}, {101, 1}, {100000, 1}};
    for (const auto& [k, depth] : cases) EXPECT_EQ(cs::builtin_depth(k), depth) << "k " << k;
}

TEST(SingleStreamGParam, RecoversTheGoldenMeanProcessByDerivatives) {
    const word s = golden_mean(recovery_length, golden_seed);
    const morvane m(Symbolic_string_(s), parameters());
    EXPECT_EQ(m.Sync, letters({1}));
    ASSERT_EQ(m.Eps, sweep(0.02, 0.2, 0.02));
    for (const aut_table& A : m.Aut) EXPECT_EQ(A, golden_mean_table());
    EXPECT_EQ(m.model.aut, golden_mean_table());
    expect_rows_near(m.model.pit, golden_mean_rows());
    // A word the sweep never computed is compared with the stream's own derivative,
    // not counted 100: seven words at about 0.003 each.
    EXPECT_LT(m.ann_err, 0.1);
}

TEST(SingleStreamGParam, SizeBoundAdmitsOnlyTheLargestCandidatesWhenAboveEverySize) {
    // Uniform letters over three symbols at the default sweep: candidate sizes from 1 to
    // several hundred.
    gParam p("no-such-config-file.cfg", 2);
    p.ANN_TEST_LEN_ = 1000;
    p.MIN_STATE_SIZE = 1000000;
    const morvane m(Symbolic_string_(uniform_letters(10000, 3, 5)), p);
    std::size_t largest = 0, smallest = 1000000;
    for (const aut_table& A : m.Aut) {
        largest = std::max(largest, A.size());
        smallest = std::min(smallest, A.size());
    }
    ASSERT_LT(smallest, largest);
    EXPECT_EQ(m.model.aut.size(), largest);
}

TEST(SingleStreamGParam, SkipsIdentityTables) {
    // One letter: the one-state table emits it with certainty, state 0 emitting symbol 0.
    const morvane m(Symbolic_string_(constant(500, 0)), parameters());
    ASSERT_FALSE(m.Pit.empty());
    for (const pit_table& P : m.Pit) EXPECT_TRUE(cs::identity_table(P));
    expect_no_selection(m);
}

TEST(SingleStreamGParam, WithoutRunsSelectsNothing) {
    // 0 runs would score not a number; a negative count a perfect −0 without any run.
    for (const int runs : {0, -1, -25}) {
        gParam p = parameters();
        p.NUM_EACH = runs;
        const morvane m(Symbolic_string_(alternating(200)), p);
        EXPECT_EQ(m.Aut.size(), 10u) << "runs " << runs;
        expect_no_selection(m);
    }
}

TEST(SingleStreamGParam, NeverSelectsACandidateThatPredictsNothing) {
    // A single letter: no extension of the synchronising word occurs, so every tolerance
    // gives the one-state table without transitions, whose probability row is all zeros.
    const morvane m(Symbolic_string_(letters({0}), 2), parameters());
    ASSERT_EQ(m.Aut.size(), 10u);
    EXPECT_EQ(m.Pit[0], (pit_table{{0, {0.0, 0.0}}}));
    expect_no_selection(m);
}

TEST(SingleStreamGParam, LettersAboveTheAlphabetLeadToStateZero) {
    // 0 2 0 2 …: two distinct letters, so the alphabet is 2 and letter 2 is never
    // expanded; the walks read it as a transition to state 0 and count it there.
    word s;
    for (int i = 0; i < 200; ++i) s.push_back(symbol(i % 2 == 0 ? 0 : 2));
    const morvane m(Symbolic_string_(s), parameters());
    EXPECT_EQ(m.alphabet_size, 2u);
    EXPECT_EQ(m.Sync, letters({0}));
    for (std::size_t i = 0; i < m.Aut.size(); ++i) {
        EXPECT_EQ(m.Aut[i], transitions({{-1, -1}}));
        EXPECT_EQ(m.Pit[i], (pit_table{{0, {0.0, 0.0, 1.0}}}));
    }
    // The generated data follow the same reading: letter 2 leads to state 0.
    EXPECT_EQ(cs::generator(m, 0).aut, (aut_table{{0, {{0, -1}, {1, -1}, {2, 0}}}}));
    EXPECT_EQ(m.model.pit, m.Pit[0]);
}

TEST(SingleStreamGParam, EqualScoresKeepTheFirstCandidate) {
    // Under a fixed seed every two-state candidate generates the same data (the start
    // state of a two-row table is always 0), so all ten score alike.
    const fixed_rng_seed seed(20240612);
    const morvane m(Symbolic_string_(alternating(400)), parameters());
    EXPECT_EQ(m.mrg_eps, m.Eps.front());
}

TEST(CandidateSelection, EmptyAnnihilationSumCarriesNoEvidence) {
    // Constant data invert to the other letter, so nothing agrees with a constant stream.
    const Symbolic_string_ stream(constant(50, 0), 2);
    const Symbolic_string_ data(constant(50, 0), 2);
    EXPECT_TRUE(std::isnan(cs::annihilation_depth_norm(stream, data, 3)));
}

TEST(CandidateSelection, TableTests) {
    const std::vector<std::pair<pit_table, bool>> identity = {
        {{{0, {1.0}}}, true},
        {{{0, {1.0, 0.0}}, {1, {0.0, 1.0}}}, true},
        {{{0, {0.0, 1.0}}, {1, {1.0, 0.0}}}, false},
        {{{0, {1.0, 0.0}}, {1, {1.0}}}, false},  // row 1 lacks entry 1: counts 0
        {{{0, {0.5, 0.5}}}, false},
    };
    for (const auto& [P, expected] : identity) EXPECT_EQ(cs::identity_table(P), expected);
    EXPECT_FALSE(cs::predicts_anything({{0, {0.0, 0.0}}, {1, {}}}));
    EXPECT_TRUE(cs::predicts_anything({{0, {0.0, 0.0}}, {1, {0.0, 1e-9}}}));
}

}  // namespace
