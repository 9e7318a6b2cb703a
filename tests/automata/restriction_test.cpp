// Restriction to the largest strongly connected component, tempering and inversion.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "automata/pfsa.h"
#include "tests/automata/algebra_fixtures.h"

namespace {

using algebra_test::targets;

std::unique_ptr<PFSA> restrict(PFSA& model) { return std::unique_ptr<PFSA>(~model); }

// Tags each of `n` states with a distinct row so that kept states can be recognised.
pit_table tagged_rows(int n) {
    pit_table pit;
    for (int i = 0; i < n; ++i) pit[i] = {double(i), 1.0 - i};
    return pit;
}

TEST(Restriction, StronglyConnectedKeepsEveryStateAndTurnsUndefinedIntoZero) {
    PFSA model(tagged_rows(3), transitions({{1, -1}, {2, 1}, {0, 2}}));
    const auto result = restrict(model);
    EXPECT_EQ(result->aut, transitions({{1, 0}, {2, 1}, {0, 2}}));
    EXPECT_EQ(result->pit, tagged_rows(3));
}

TEST(Restriction, KeepsTheLargerOfTwoCyclesRenumberedInOrder) {
    // Cycle 0 ↔ 1 and cycle 2 → 3 → 4 → 2; state 3 also leads into the smaller cycle.
    PFSA model(tagged_rows(5), transitions({{1, 1}, {0, 0}, {3, 3}, {4, 0}, {2, 2}}));
    const auto result = restrict(model);
    EXPECT_EQ(result->aut, transitions({{1, 1}, {2, 0}, {0, 0}}));
    EXPECT_EQ(result->pit, probabilities({{2, -1}, {3, -2}, {4, -3}}));
}

TEST(Restriction, ComponentChoiceFollowsTheSearchOrder) {
    struct Case {
        const char* what;
        std::vector<std::vector<int>> next;
        std::vector<double> kept_row;  // tagged row of the surviving old state
        std::size_t kept_states;
    };
    const Case cases[] = {
        // Every component is one state; state 0 completes first.
        {"no transitions", {{-1, -1}, {-1, -1}, {-1, -1}}, {0, 1}, 1},
        // Chain 0 → 1 → 2 without a cycle: state 2 completes first.
        {"chain", {{1, -1}, {2, -1}, {-1, -1}}, {2, -1}, 1},
        // Equal cycles 0 ↔ 1 and 2 ↔ 3, the second reachable from the first: it wins.
        {"reachable cycle", {{1, -1}, {0, 2}, {3, -1}, {2, -1}}, {2, -1}, 2},
        // Equal disjoint cycles: the one with the lower component number (state 0's).
        {"disjoint cycles", {{1, -1}, {0, -1}, {3, -1}, {2, -1}}, {0, 1}, 2},
    };
    for (const Case& c : cases) {
        PFSA model(tagged_rows(int(c.next.size())), transitions(c.next));
        const auto result = restrict(model);
        ASSERT_EQ(result->aut.size(), c.kept_states) << c.what;
        EXPECT_EQ(result->pit.at(0), c.kept_row) << c.what;
        for (const auto& [state, row] : result->aut)
            for (const auto& [letter, target] : row)
                EXPECT_TRUE(target >= 0 && target < int(c.kept_states)) << c.what;
    }
}

TEST(Restriction, SingleStateOfUndefinedTransitionsLoopsOnEverySymbol) {
    PFSA model(probabilities({{0.2, 0.3, 0.5}}), transitions({{-1, -1}}));
    const auto result = restrict(model);
    EXPECT_EQ(result->aut, transitions({{0, 0}}));
    EXPECT_EQ(result->pit, probabilities({{0.2, 0.3}}));  // cut to two entries
}

TEST(Restriction, StoresTheAlphabetSizeAndLeavesTheTablesAlone) {
    const aut_table next = transitions({{1, 0, -1}, {0, 1, 1}});
    const pit_table rows = probabilities({{0.5, 0.5, 0}, {0.1, 0.2, 0.7}});
    PFSA model(rows, next);
    model.alphabet_size = 99;
    const auto result = restrict(model);
    EXPECT_EQ(model.alphabet_size, 3u);
    EXPECT_EQ(model.aut, next);
    EXPECT_EQ(model.pit, rows);
    EXPECT_NE(result.get(), &model);
}

TEST(Restriction, CarriesCrossedRowsWholeWhileCuttingOwnRows) {
    PFSA model(probabilities({{0.1, 0.9, 7}, {0.4, 0.6, 7}, {1, 0, 7}}),
               transitions({{1, 1}, {0, 0}, {0, 0}}));
    model.Xpit = probabilities({{0.25, 0.25, 0.25, 0.25}, {1, 0, 0, 0}});  // state 2 lacks one
    const auto result = restrict(model);
    EXPECT_EQ(result->pit, probabilities({{0.1, 0.9}, {0.4, 0.6}}));
    EXPECT_EQ(result->Xpit, model.Xpit);

    PFSA with_lost_row(probabilities({{1, 0}, {0, 1}, {0.5, 0.5}}),
                       transitions({{0, 0}, {2, 2}, {1, 1}}));
    with_lost_row.Xpit = probabilities({{1}, {2}});
    EXPECT_EQ(restrict(with_lost_row)->Xpit, probabilities({{2}, {}}));
}

TEST(Restriction, WithoutCrossedRowsGivesNone) {
    PFSA model(tagged_rows(2), transitions({{1}, {0}}));
    EXPECT_TRUE(restrict(model)->Xpit.empty());
}

TEST(Restriction, MissingTableGivesANewEmptyAutomaton) {
    PFSA no_rows(pit_table(), transitions({{0}}));
    PFSA no_transitions(probabilities({{1}}), aut_table());
    for (PFSA* model : {&no_rows, &no_transitions}) {
        const auto result = restrict(*model);
        EXPECT_NE(result.get(), model);
        EXPECT_TRUE(result->aut.empty());
        EXPECT_TRUE(result->pit.empty());
        EXPECT_EQ(result->num_states, 0u);
    }
}

// ---- tempering and inversion ----

// One state looping on every symbol with the given row.
PFSA looping(const std::vector<double>& row) {
    return PFSA(probabilities({row}), transitions({std::vector<int>(row.size(), 0)}));
}

std::vector<double> tempered(const std::vector<double>& row, double x) {
    PFSA model = looping(row);
    return std::unique_ptr<PFSA>(model * x)->pit.at(0);
}

std::vector<double> inverted(PFSA model) { return std::unique_ptr<PFSA>(!model)->pit.at(0); }

void expect_rows_near(const std::vector<double>& got, const std::vector<double>& want,
                      double tolerance, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what;
}

TEST(Tempering, WorkedRows) {
    struct Case {
        std::vector<double> row;
        double x;
        std::vector<double> want;
    };
    const Case cases[] = {
        {{0.3, 0.7}, 1, {0.3, 0.7}},
        {{0, 0.5, 0.5}, 2, {0, 0.5, 0.5}},
        {{0.2, 0.8}, 2, {1.0 / 17, 16.0 / 17}},
        {{0.2, 0.3, 0.5}, 0, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
        {{0.2, 0.8}, -1, {0.8, 0.2}},
    };
    for (const Case& c : cases)
        expect_rows_near(tempered(c.row, c.x), c.want, 1e-12, "x = " + std::to_string(c.x));
}

TEST(Tempering, LargeExponentsStillGiveDistributions) {
    // Every power underflows to 0 (or overflows to infinity); the rows keep the limit.
    expect_rows_near(tempered({1e-200, 1e-200}, 2), {0.5, 0.5}, 1e-12, "underflow");
    expect_rows_near(tempered({0.2, 0.8}, 5000), {0, 1}, 1e-12, "sharpened");
    expect_rows_near(tempered({0.01, 0.99}, -400), {1, 0}, 1e-12, "overflow");
    expect_rows_near(tempered({0.3, 0.3, 0.4}, 1e6), {0, 0, 1}, 1e-12, "dominant");
    expect_rows_near(tempered({0, 0}, 3), {0, 0}, 0, "nothing positive");
}

TEST(Inversion, WorkedRows) {
    expect_rows_near(inverted(looping({0, 0.5, 0.5})), {0.2, 0.4, 0.4}, 1e-12, "zero entry");
    expect_rows_near(inverted(looping({1})), {1}, 0, "one symbol");
    expect_rows_near(inverted(looping({0.25, 0.75})), {0.75, 0.25}, 1e-12, "two symbols");
}

TEST(Inversion, TinyEntriesStayFinite) {
    // 1/5e-324 is infinite; the row is still the normalised inverse.
    expect_rows_near(inverted(looping({5e-324, 1.0})), {1, 0}, 1e-12, "overflow");
}

TEST(Inversion, SymbolWithoutTransitionStaysUndrawable) {
    PFSA model(probabilities({{0, 0.5, 0.5}}), transitions({{-1, 0, 0}}));
    expect_rows_near(inverted(model), {0, 0.5, 0.5}, 1e-12, "blocked zero");
    PFSA blocked_mass(probabilities({{0.2, 0.8}}), transitions({{0, -1}}));
    expect_rows_near(inverted(blocked_mass), {1, 0}, 0, "blocked mass");
    // A state with no transition at all has nothing to keep drawable.
    PFSA dead(probabilities({{0, 0.5, 0.5}}), transitions({{-1, -1, -1}}));
    expect_rows_near(inverted(dead), {0.2, 0.4, 0.4}, 1e-12, "dead state");
}

// Three states whose letters are tied to their transitions: state 1 only emits 0 and
// state 2 only 1, every other letter being undefined there.
PFSA tied_letters() {
    return PFSA(probabilities({{0.5, 0.5}, {1, 0}, {0, 1}}),
                transitions({{1, 2}, {0, -1}, {-1, 0}}));
}

// Whether `sample` can be read from some state of `model`: each letter has positive
// probability and a defined transition where it is read.
bool replays(const PFSA& model, const std::vector<symbol>& sample) {
    for (const auto& start : model.aut) {
        int state = start.first;
        bool ok = true;
        for (symbol s : sample) {
            const double p = model.pit.at(state).at(s.value);
            const int next = model.aut.at(state).at(s);
            if (!(p > 0) || next < 0) {
                ok = false;
                break;
            }
            state = next;
        }
        if (ok) return true;
    }
    return false;
}

TEST(TemperingAndInversion, SampleFollowsTheNewTables) {
    PFSA model = tied_letters();
    model.data.assign(300, symbol(0));  // asks for 300 steps
    const std::unique_ptr<PFSA> results[] = {std::unique_ptr<PFSA>(model * 2.0),
                                             std::unique_ptr<PFSA>(!model)};
    for (const auto& result : results) {
        // No drawable letter is undefined, so the walk never ends early.
        EXPECT_EQ(result->data.size(), 300u);
        EXPECT_TRUE(replays(*result, result->data));
        EXPECT_EQ(result->aut, model.aut);
        EXPECT_EQ(result->alphabet_size, 2u);
        EXPECT_EQ(result->num_states, 3u);
        EXPECT_TRUE(result->Stationary.empty());
    }
}

TEST(TemperingAndInversion, EmptySampleAndSingleRow) {
    PFSA model = looping({0.4, 0.6});
    model.data.clear();
    model.current_state = 0;
    model.Xpit = probabilities({{0.5, 0.25, 0.25}});
    const std::unique_ptr<PFSA> results[] = {std::unique_ptr<PFSA>(model * 3.0),
                                             std::unique_ptr<PFSA>(!model)};
    for (const auto& result : results) {
        EXPECT_TRUE(result->data.empty());
        EXPECT_EQ(result->current_state, 0);
        EXPECT_EQ(result->Xpit, model.Xpit);
        EXPECT_NE(result.get(), &model);
    }
}

}  // namespace
