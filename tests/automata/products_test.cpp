// Products, projections, combination and grid renumbering of automata.
#include <gtest/gtest.h>

#include <memory>

#include "automata/pfsa.h"
#include "foundation/numeric.h"
#include "tests/automata/algebra_fixtures.h"

namespace {

using algebra_test::random_automaton;
using algebra_test::row_sum;
using algebra_test::targets;

using owned = std::unique_ptr<PFSA>;

void expect_rows_near(const std::vector<double>& got, const std::vector<double>& want,
                      double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], tolerance) << k;
}

// ---- independent product ----

TEST(IndependentProduct, OneStateOperands) {
    PFSA a(probabilities({{0.5, 0.5}}), transitions({{0, 0}}));
    PFSA b(probabilities({{0.2, 0.3, 0.5}}), transitions({{0, 0, 0}}));
    const owned p(a | b);
    EXPECT_EQ(p->aut, transitions({{0, 0, 0, 0, 0, 0}}));
    expect_rows_near(p->pit.at(0), {0.1, 0.15, 0.25, 0.1, 0.15, 0.25}, 1e-15);
    EXPECT_EQ(p->alphabet_size, 6u);
    EXPECT_EQ(p->num_states, 1u);
    EXPECT_TRUE(p->Xpit.empty());
    EXPECT_TRUE(p->data.empty());
}

TEST(IndependentProduct, NumbersPairsWithTheFirstOperandSlowest) {
    PFSA a(probabilities({{0.3, 0.7}, {0.6, 0.4}}), transitions({{1, 0}, {1, -1}}));
    PFSA b(probabilities({{0.2, 0.3, 0.5}, {0.1, 0.1, 0.8}}),
           transitions({{1, 0, 1}, {0, 1, 1}}));
    const owned p(a | b);
    ASSERT_EQ(p->aut.size(), 4u);
    // Product state 3 is (1, 1); product symbol 5 is A's symbol 1 with B's symbol 2.
    EXPECT_DOUBLE_EQ(p->pit.at(3).at(5), 0.4 * 0.8);
    EXPECT_EQ(p->aut.at(3).at(symbol(5)), 0);  // A's symbol 1 is undefined in state 1
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int s = 0; s < 2; ++s)
                for (int t = 0; t < 3; ++t) {
                    const int ta = a.aut.at(i).at(s), tb = b.aut.at(j).at(t);
                    EXPECT_EQ(p->aut.at(i * 2 + j).at(s * 3 + t), ta < 0 ? 0 : ta * 2 + tb);
                }
}

TEST(IndependentProduct, RowsSumToOneAndMarginalsGiveTheOperands) {
    PFSA a = random_automaton(4, 2, 11);  // fixed seeds: reproducible operands
    PFSA b = random_automaton(3, 3, 12);
    const owned p(a | b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            const std::vector<double>& row = p->pit.at(i * 3 + j);
            EXPECT_NEAR(row_sum(row), 1.0, 1e-12);
            for (int s = 0; s < 2; ++s) {
                double over_b = 0;
                for (int t = 0; t < 3; ++t) over_b += row[s * 3 + t];
                EXPECT_NEAR(over_b, a.pit.at(i)[s], 1e-12);
            }
            for (int t = 0; t < 3; ++t) {
                double over_a = 0;
                for (int s = 0; s < 2; ++s) over_a += row[s * 3 + t];
                EXPECT_NEAR(over_a, b.pit.at(j)[t], 1e-12);
            }
        }
}

TEST(IndependentProduct, SecondOperandWithoutRowsCountsAsUniform) {
    PFSA a(probabilities({{0.4, 0.6}}), transitions({{0, 0}}));
    PFSA b(pit_table(), transitions({{0, 0, 0}}));
    const owned p(a | b);
    expect_rows_near(p->pit.at(0), {0.4 / 3, 0.4 / 3, 0.4 / 3, 0.2, 0.2, 0.2}, 1e-15);
}

TEST(IndependentProduct, DegenerateOperands) {
    PFSA a(probabilities({{0.4, 0.6}}), transitions({{0, 0}}));
    PFSA no_tables;
    const owned copy(a | no_tables);
    EXPECT_NE(copy.get(), &a);
    EXPECT_EQ(copy->aut, a.aut);
    EXPECT_EQ(copy->pit, a.pit);

    PFSA rows_only(probabilities({{1}}), aut_table());
    const owned empty(a | rows_only);
    EXPECT_TRUE(empty->aut.empty());
    EXPECT_TRUE(empty->pit.empty());
    EXPECT_EQ(empty->alphabet_size, 0u);
    EXPECT_EQ(empty->num_states, 0u);
}

// ---- synchronous product ----

TEST(SynchronousProduct, FollowsBothOperandsOnOneSymbol) {
    // A goes to the state named by the symbol, B swaps on every symbol; the product
    // is strongly connected, so nothing is cut.
    PFSA a(probabilities({{0.9, 0.1}, {0.2, 0.8}}), transitions({{0, 1}, {0, 1}}));
    PFSA b(probabilities({{0.5, 0.5}, {0.3, 0.7}}), transitions({{1, 1}, {0, 0}}));
    const owned p(a || b);
    EXPECT_EQ(p->aut, transitions({{1, 3}, {0, 2}, {1, 3}, {0, 2}}));
    // Own rows come from A: state i·2 + j carries A's row i.
    EXPECT_EQ(p->pit, probabilities({{0.9, 0.1}, {0.9, 0.1}, {0.2, 0.8}, {0.2, 0.8}}));
    EXPECT_TRUE(p->Xpit.empty());
    EXPECT_EQ(p->alphabet_size, 2u);
}

TEST(SynchronousProduct, CarriesCrossedRowsOfSurvivingStates) {
    // A always returns to 0; B moves 0 → 1 → 1, so only pairs with j = 1 recur.
    PFSA a(probabilities({{0.5, 0.5}}), transitions({{0, 0}}));
    PFSA b(probabilities({{1, 0}, {0, 1}}), transitions({{1, 1}, {1, 1}}));
    b.Xpit = probabilities({{0.1, 0.2, 0.7}, {0.6, 0.3, 0.1}});
    const owned p(a || b);
    ASSERT_EQ(p->aut.size(), 1u);
    EXPECT_EQ(p->Xpit, probabilities({{0.6, 0.3, 0.1}}));
}

TEST(SynchronousProduct, UndefinedComponentLeadsToStateZero) {
    PFSA a(probabilities({{0.5, 0.5}, {0.5, 0.5}}), transitions({{1, 1}, {0, -1}}));
    PFSA b(probabilities({{0.5, 0.5}}), transitions({{0, 0}}));
    const owned p(a || b);
    EXPECT_EQ(p->aut, transitions({{1, 1}, {0, 0}}));
}

TEST(SynchronousProduct, DegenerateOperands) {
    PFSA a(probabilities({{0.4, 0.6}}), transitions({{0, 0}}));
    PFSA rows_only(probabilities({{1, 0}}), aut_table());
    const owned copy(a || rows_only);
    EXPECT_NE(copy.get(), &a);
    EXPECT_EQ(copy->aut, a.aut);
    EXPECT_EQ(copy->pit, a.pit);
    // Without states of its own the product has none either.
    const owned empty(rows_only || a);
    EXPECT_TRUE(empty->aut.empty());
    EXPECT_TRUE(empty->pit.empty());
}

TEST(SynchronousProduct, SymbolMissingInTheSecondAlphabetIsUndefined) {
    // B knows one symbol only: A's symbol 1 then has no B transition and leads to 0.
    PFSA a(probabilities({{0.5, 0.5}, {0.5, 0.5}}), transitions({{1, 1}, {0, 1}}));
    PFSA b(probabilities({{1}, {1}}), transitions({{1}, {0}}));
    const owned p(a || b);
    // Pairs 0 = (0,0), 3 = (1,1) form the cycle 0 → 3 → 0 on symbol 0.
    EXPECT_EQ(p->aut, transitions({{1, 0}, {0, 0}}));
    EXPECT_EQ(p->alphabet_size, 2u);
}

// ---- projection ----

// Two states whose symbol s leads to state s, rows (0.9, 0.1) and (0.2, 0.8).
PFSA two_state_source() {
    return PFSA(probabilities({{0.9, 0.1}, {0.2, 0.8}}), transitions({{0, 1}, {0, 1}}));
}

PFSA one_state_loop() { return PFSA(probabilities({{0.5, 0.5}}), transitions({{0, 0}})); }

TEST(Projection, OneStateTargetGetsTheLongRunFrequencies) {
    PFSA a = two_state_source();
    PFSA b = one_state_loop();
    // The Cesàro average is off by O(1/iterations): about 5e-4 after 2000.
    const owned projected(a.sync_proj(b, 2000));
    expect_rows_near(projected->pit.at(0), {2.0 / 3, 1.0 / 3}, 1e-3);
    EXPECT_EQ(projected->aut, b.aut);
    EXPECT_NE(projected.get(), &b);
    const owned by_operator(a >> b);
    expect_rows_near(by_operator->pit.at(0), {2.0 / 3, 1.0 / 3}, 1e-4);
    // Zero iterations ask for no count: the default distribution is used.
    const owned no_iterations(a.sync_proj(b, 0));
    expect_rows_near(no_iterations->pit.at(0), {2.0 / 3, 1.0 / 3}, 1e-3);
}

TEST(Projection, RowsFollowTheTargetsStates) {
    // B tracks A's last symbol, so in B's state s A emits from its own state s.
    PFSA a = two_state_source();
    PFSA b = two_state_source();
    const owned projected(a.sync_proj(b, 2000));
    // The unreached pairs keep the identity term's weight, about 1/2000 against B state
    // 1's 1/3: row 1 is off by about 1e-3.
    expect_rows_near(projected->pit.at(0), {0.9, 0.1}, 3e-3);
    expect_rows_near(projected->pit.at(1), {0.2, 0.8}, 3e-3);
}

TEST(Projection, DegenerateOperandsGiveANewEmptyAutomaton) {
    PFSA a = two_state_source();
    PFSA rows_only(probabilities({{1, 0}}), aut_table());
    const owned results[] = {owned(a >> rows_only), owned(a.sync_proj(rows_only, 10)),
                             owned(rows_only >> a)};
    for (const owned& r : results) {
        EXPECT_TRUE(r->aut.empty());
        EXPECT_TRUE(r->pit.empty());
    }
}

// ---- grid renumbering ----

// `n` states, state m tagged by the row (m) and going to m + 1 (mod n) on symbol 0.
PFSA ring(int n) {
    std::vector<std::vector<int>> next;
    std::vector<std::vector<double>> rows;
    for (int m = 0; m < n; ++m) {
        next.push_back({(m + 1) % n, -1});
        rows.push_back({double(m)});
    }
    return PFSA(probabilities(rows), transitions(next));
}

TEST(TransposeName, RenumbersColumnByColumn) {
    struct Case {
        int states;
        unsigned columns;
        std::vector<int> renumbered;
    };
    const Case cases[] = {
        {6, 3, {0, 2, 4, 1, 3, 5}},
        {5, 2, {0, 3, 1, 4, 2}},
        {4, 4, {0, 1, 2, 3}},
        {4, 9, {0, 1, 2, 3}},
        {4, 0, {0, 1, 2, 3}},  // no columns: every state keeps its number
    };
    for (const Case& c : cases) {
        PFSA model = ring(c.states);
        model.Xpit = probabilities({{1}});
        const owned result(model.transpose_name(c.columns));
        for (int m = 0; m < c.states; ++m) {
            const int now = c.renumbered[m];
            EXPECT_EQ(result->pit.at(now), std::vector<double>{double(m)}) << c.columns;
            EXPECT_EQ(targets(result->aut, now),
                      (std::vector<int>{c.renumbered[(m + 1) % c.states], -1}))
                << c.columns;
        }
        EXPECT_TRUE(result->Xpit.empty());
    }
}

TEST(TransposeName, WithoutTransitionsGivesACopy) {
    PFSA rows_only(probabilities({{1}}), aut_table());
    const owned copy(rows_only.transpose_name(2));
    EXPECT_NE(copy.get(), &rows_only);
    EXPECT_EQ(copy->pit, rows_only.pit);
}

// ---- combination ----

TEST(Combination, MultipliesThePredictionsOfEachJointState) {
    PFSA a(probabilities({{0.9, 0.1}, {0.2, 0.8}}), transitions({{1, 1}, {0, 0}}));
    PFSA b(probabilities({{0.6, 0.4}, {0.3, 0.7}}), transitions({{0, 1}, {0, 1}}));
    const owned c(a + b);
    // The product is strongly connected; no two joint rows are close, so nothing merges.
    ASSERT_EQ(c->aut.size(), 4u);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const std::vector<double>& pa = a.pit.at(i);
            const std::vector<double>& pb = b.pit.at(j);
            const double total = pa[0] * pb[0] + pa[1] * pb[1];
            expect_rows_near(c->pit.at(i * 2 + j),
                             {pa[0] * pb[0] / total, pa[1] * pb[1] / total}, 1e-12);
        }
    EXPECT_TRUE(c->Xpit.empty());
}

TEST(Combination, PairsRowsByJointStateAfterTheRestrictionRenumbers) {
    // A swaps 0 ↔ 1; B goes 0 → 1 and swaps 1 ↔ 2. The product's two recurrent cycles
    // are equal in size; the one kept holds the pairs (0, 2) and (1, 1), which the
    // other operand order would number the other way round.
    PFSA a(probabilities({{0.9, 0.1}, {0.2, 0.8}}), transitions({{1, 1}, {0, 0}}));
    PFSA b(probabilities({{0.5, 0.5}, {0.3, 0.7}, {0.6, 0.4}}),
           transitions({{1, 1}, {2, 2}, {1, 1}}));
    const owned c(a + b);
    ASSERT_EQ(c->aut.size(), 2u);
    expect_rows_near(c->pit.at(0), {0.54 / 0.58, 0.04 / 0.58}, 1e-12);  // A row 0 · B row 2
    expect_rows_near(c->pit.at(1), {0.06 / 0.62, 0.56 / 0.62}, 1e-12);  // A row 1 · B row 1
    EXPECT_EQ(c->aut, transitions({{1, 1}, {0, 0}}));
}

TEST(Combination, EndsWithNoCloseRowsLeft) {
    for (unsigned seed = 1; seed <= 5; ++seed) {  // fixed seeds: reproducible operands
        PFSA a = random_automaton(6, 2, seed);
        PFSA b = random_automaton(5, 2, seed + 100);
        const owned c(a + b);
        ASSERT_FALSE(c->aut.empty()) << "seed " << seed;
        for (const auto& [i, row_i] : c->pit) {
            EXPECT_NEAR(row_sum(row_i), 1.0, 1e-12) << "seed " << seed;
            for (const auto& [j, row_j] : c->pit)
                if (i < j) {
                    EXPECT_GE(vec_distance(row_i, row_j), 0.0001) << "seed " << seed;
                }
        }
    }
}

TEST(Combination, SecondOperandWithoutTransitionsAddsNoFactor) {
    PFSA a(probabilities({{1, 3}, {1, 3}, {0.1, 0.9}}), transitions({{1, 2}, {0, 2}, {0, 1}}));
    PFSA rows_only(probabilities({{1, 0}}), aut_table());
    const owned c(a + rows_only);
    // A's rows normalised; states 0 and 1 agree and merge.
    ASSERT_EQ(c->aut.size(), 2u);
    expect_rows_near(c->pit.at(0), {0.25, 0.75}, 1e-12);
    expect_rows_near(c->pit.at(1), {0.1, 0.9}, 1e-12);

    const owned empty(rows_only + a);
    EXPECT_TRUE(empty->aut.empty());
    EXPECT_NE(empty.get(), &rows_only);
}

}  // namespace
