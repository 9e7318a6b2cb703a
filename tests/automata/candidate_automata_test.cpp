// Candidate automata: the tolerance sweep, strongly connected pieces and the base
// probability tables.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "automata/morvane.h"

namespace {

using word = std::vector<symbol>;

word alternating(std::size_t n) {
    word out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(symbol(i % 2));
    return out;
}

// An inference base over `letters` with the default sweep and sync-word search.
morvane sweep_over(const word& letters, std::uint32_t k) {
    morvane m;
    m.seq = letters;
    m.alphabet_size = k;
    m.SYN_PREF_LENGTH_ = 4;
    m.MIN_DEV_SYNC_SEARCH_ = 0.001;
    m.EPS_MIN_ = 0.001;
    m.EPS_MAX_ = 0.05;
    m.EPS_STEP_ = 0.001;
    return m;
}

void run_steps(morvane& m) {
    m.Sync = m.getSync();
    m.getAut();
    m.getPit();
}

// The alternating stream's automaton: state 0 after (0), state 1 after (0, 1).
const aut_table alternating_table = {{0, {{0, -1}, {1, 1}}}, {1, {{0, 0}, {1, -1}}}};

TEST(GetAut, DefaultSweepVisitsFortyNineTolerances) {
    morvane m = sweep_over(alternating(40), 2);
    run_steps(m);
    ASSERT_EQ(m.Eps.size(), 49u);
    EXPECT_DOUBLE_EQ(m.Eps.front(), 0.001);
    EXPECT_LT(m.Eps.back(), 0.05);
    EXPECT_EQ(std::set<double>(m.Eps.begin(), m.Eps.end()).size(), 49u);
    for (const aut_table& a : m.Aut) EXPECT_EQ(a, alternating_table);
    EXPECT_EQ(m.Pit.size(), 49u);
    EXPECT_FALSE(m.no_model);
}

TEST(GetAut, EqualBoundsVisitOneTolerance) {
    morvane m = sweep_over(alternating(40), 2);
    m.EPS_MIN_ = m.EPS_MAX_ = 0.02;
    run_steps(m);
    EXPECT_EQ(m.Eps, std::vector<double>{0.02});
}

TEST(GetAut, MaximumBelowMinimumGivesNoCandidate) {
    morvane m = sweep_over(alternating(40), 2);
    m.EPS_MAX_ = 0.0005;
    run_steps(m);
    EXPECT_TRUE(m.no_model);
    EXPECT_TRUE(m.Aut.empty());
    EXPECT_TRUE(m.Pit.empty());
}

TEST(GetAut, EmptyAlphabetGivesNoCandidate) {
    morvane m = sweep_over(alternating(40), 0);
    run_steps(m);
    EXPECT_TRUE(m.no_model);
    EXPECT_TRUE(m.Aut.empty());
}

TEST(GetAut, StepThatCannotAdvanceIsRefused) {
    // 1e-20 vanishes against 0.02 just as 0 and −0.001 do: the sweep would never end.
    for (const double step : {0.0, -0.001, 1e-20}) {
        morvane m = sweep_over(alternating(40), 2);
        m.EPS_MIN_ = m.EPS_MAX_ = 0.02;
        m.EPS_STEP_ = step;
        testing::internal::CaptureStderr();
        run_steps(m);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("tolerance sweep refused: EPS_STEP_"), std::string::npos) << step;
        EXPECT_TRUE(m.no_model) << step;
        EXPECT_TRUE(m.Aut.empty()) << step;
    }
}

TEST(GetAut, WideToleranceMergesEveryHistoryIntoOneState) {
    word letters;
    for (unsigned i = 0; i < 60; ++i) letters.push_back(symbol((i * 7 + i / 3) % 3 == 0));
    morvane m = sweep_over(letters, 2);
    m.SYN_PREF_LENGTH_ = 0;         // state 0 is the empty word: both extensions occur
    m.EPS_MIN_ = m.EPS_MAX_ = 3.0;  // distributions lie within 2 of one another
    run_steps(m);
    ASSERT_EQ(m.Aut.size(), 1u);
    EXPECT_EQ(m.Aut[0], (aut_table{{0, {{0, 0}, {1, 0}}}}));
}

TEST(GetAut, SyncWordNeverFollowedGivesOneStateWithoutTransitions) {
    // Nothing passes the threshold; the search ends on (0, 0), which never occurs.
    morvane m = sweep_over(alternating(40), 2);
    m.SYN_PREF_LENGTH_ = 3;
    m.MIN_DEV_SYNC_SEARCH_ = -1.0;
    m.EPS_MIN_ = m.EPS_MAX_ = 0.01;
    testing::internal::CaptureStdout();
    run_steps(m);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m.Sync, (word{0, 0}));
    ASSERT_EQ(m.Aut.size(), 1u);
    EXPECT_EQ(m.Aut[0], (aut_table{{0, {{0, -1}, {1, -1}}}}));
    EXPECT_EQ(m.Pit[0], (pit_table{{0, {0.0, 0.0}}}));
    EXPECT_EQ(out,
              "EXCEPTION: aut and pit size mismatch # aut size = 1 Tcount size 0 sync 0 0  "
              "-1 -1 \n\n");
}

struct component_case {
    const char* name;
    aut_table table;
    std::vector<aut_table> pieces;
};

class GetComponent : public testing::TestWithParam<component_case> {};

TEST_P(GetComponent, SplitsIntoRenumberedPieces) {
    morvane m;
    m.alphabet_size = 2;
    EXPECT_EQ(m.getComponent(GetParam().table), GetParam().pieces);
}

const component_case component_cases[] = {
    {"empty", {}, {}},
    // One component, returned as it is, −1 included.
    {"one_component", alternating_table, {alternating_table}},
    {"single_state_without_transitions", {{0, {{0, -1}, {1, -1}}}}, {{{0, {{0, -1}, {1, -1}}}}}},
    // State 1 loops on itself: two one-state components collapse into one table.
    {"two_single_states",
     {{0, {{0, 1}, {1, 1}}}, {1, {{0, 1}, {1, 1}}}},
     {{{0, {{0, 0}, {1, 0}}}}}},
    // {2, 3} completes first in the depth-first search from 0, so it comes first;
    // the transition leaving {0, 1} points to its state 0.
    {"two_pairs",
     {{0, {{0, 1}, {1, 2}}}, {1, {{0, 0}, {1, 0}}}, {2, {{0, 3}, {1, 3}}}, {3, {{0, 2}, {1, 2}}}},
     {{{0, {{0, 1}, {1, 1}}}, {1, {{0, 0}, {1, 0}}}},
      {{0, {{0, 1}, {1, 0}}}, {1, {{0, 0}, {1, 0}}}}}},
    // A pair {1, 2} with a transient state 0 and a sink 3 whose −1 becomes 0.
    {"pair_with_single_states",
     {{0, {{0, 1}, {1, 3}}}, {1, {{0, 2}, {1, -1}}}, {2, {{0, 1}, {1, 3}}}, {3, {{0, -1}, {1, 3}}}},
     {{{0, {{0, 1}, {1, 0}}}, {1, {{0, 0}, {1, 0}}}}, {{0, {{0, 0}, {1, 0}}}}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, GetComponent, testing::ValuesIn(component_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A base over `letters` holding the given candidates, ready for getPit.
morvane with_candidates(const word& letters, std::vector<aut_table> candidates) {
    morvane m;
    m.seq = letters;
    m.alphabet_size = 2;
    m.Aut = std::move(candidates);
    m.Eps.assign(m.Aut.size(), 0.01);
    return m;
}

TEST(BaseGetPit, OneWalkFromStateZeroCountsTheSymbolReadInEachState) {
    morvane m =
        with_candidates(word{0, 1, 1, 0, 1, 0}, {{{0, {{0, 1}, {1, 0}}}, {1, {{0, 1}, {1, 0}}}}});
    testing::internal::CaptureStdout();
    m.getPit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // States: 0 -0-> 1 -1-> 0 -1-> 0 -0-> 1 -1-> 0 -0-> 1; state 0 reads 0, 1, 0, 0.
    ASSERT_EQ(m.Pit.size(), 1u);
    EXPECT_EQ(m.Pit[0].at(0), (std::vector<double>{0.75, 0.25}));
    EXPECT_EQ(m.Pit[0].at(1), (std::vector<double>{0.0, 1.0}));
}

TEST(BaseGetPit, WalksSkipMissingTransitionsAndLaterStartsCoverTheRest) {
    // From 0 every symbol 1 is skipped and 0 stays in 0, so state 1 is never entered;
    // the walk from 1 counts there (its 0 leads back to 0).
    morvane m =
        with_candidates(word{0, 0, 1, 0}, {{{0, {{0, 0}, {1, -1}}}, {1, {{0, 0}, {1, 1}}}}});
    m.getPit();
    EXPECT_EQ(m.Pit[0].at(0), (std::vector<double>{1.0, 0.0}));  // 3 + 2 zeros
    EXPECT_EQ(m.Pit[0].at(1), (std::vector<double>{1.0, 0.0}));
}

TEST(BaseGetPit, SymbolAtOrAboveTheAlphabetMovesToStateZero) {
    // Letter 5 has no entry in the table: counted in the current state, then state 0.
    morvane m = with_candidates(word{1, 5, 1}, {{{0, {{0, 0}, {1, 1}}}, {1, {{0, 1}, {1, 1}}}}});
    m.getPit();
    EXPECT_EQ(m.Pit[0].at(0), (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(m.Pit[0].at(1).size(), 6u);
    EXPECT_FLOAT_EQ(m.Pit[0].at(1)[5], 1.0f);
}

TEST(BaseGetPit, NothingWithoutModel) {
    morvane m = with_candidates(word{0, 1}, {alternating_table});
    m.no_model = true;
    m.getPit();
    EXPECT_TRUE(m.Pit.empty());
}

}  // namespace
