// PI, Gamma, the stationary distribution, the likelihood and the likelihood distance:
// the worked cases, bit-for-bit agreement with the dense rule and across thread counts,
// rebuilding of derived values left from other tables, and the likelihood of samples.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "automata/likelihood_distance.h"
#include "automata/model_reader.h"
#include "automata/pfsa.h"
#include "derived_reference.h"
#include "foundation/numeric.h"
#include "foundation/random_source.h"

namespace {

using namespace derived_test;

constexpr double inf = std::numeric_limits<double>::infinity();

// Two states, deterministic: symbol s leads to state s.
PFSA two_state() { return unwalked({{0.9, 0.1}, {0.2, 0.8}}, {{0, 1}, {0, 1}}); }

// ---- derived matrices and the stationary distribution ----

TEST(StationaryDistribution, OneStateIsCertain) {
    PFSA m = unwalked({{0.5, 0.5}}, {{0, 0}});
    m.gen_Stationary();
    EXPECT_EQ(m.Stationary, std::vector<double>({1.0}));
}

TEST(StationaryDistribution, NoTransitionsGiveZeroPIAndUniform) {
    PFSA m = unwalked({{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}}, {{-1, -1}, {-1, -1}, {-1, -1}});
    m.gen_Stationary();
    EXPECT_EQ(m.PI, matrix(3, std::vector<double>(3, 0.0)));
    for (double p : m.Stationary) EXPECT_DOUBLE_EQ(p, 1.0 / 3.0);
}

TEST(StationaryDistribution, AlternatingChainIsExactlyHalfHalf) {
    // PI is periodic; both diagonal sums are 5001, so the halves are exact.
    PFSA m = unwalked({{1.0}, {1.0}}, {{1}, {0}});
    m.gen_Stationary();
    EXPECT_EQ(m.Stationary, std::vector<double>({0.5, 0.5}));
}

TEST(StationaryDistribution, ZeroIterationsKeepTheIdentityTerm) {
    // A / 0 would be inf / inf; the average over no product is the identity's diagonal.
    PFSA m = two_state();
    m.gen_Stationary(0);
    EXPECT_EQ(m.Stationary, std::vector<double>({0.5, 0.5}));
}

TEST(StationaryDistribution, EmptyAutomatonHasNone) {
    PFSA m;
    m.gen_Stationary();
    EXPECT_TRUE(m.Stationary.empty());
    m.gen_Stationary(10);
    EXPECT_TRUE(m.Stationary.empty());
}

TEST(DerivedMatrices, PIIsTheSumOfTheGammaMatrices) {
    PFSA m = random_automaton(6, 3, 7, 0.2);
    m.gen_PI();
    m.gen_Gamma();
    matrix sum(6, std::vector<double>(6, 0.0));
    for (const auto& entry : m.Gamma)
        for (std::size_t i = 0; i < 6; ++i)
            for (std::size_t j = 0; j < 6; ++j) sum[i][j] += entry.second[i][j];
    EXPECT_EQ(m.PI, sum);
    EXPECT_EQ(m.PI, dense_pi(m));
    EXPECT_EQ(m.Gamma.at(symbol(2)), dense_gamma(m, 2));
}

// Seeds of random automata (some with missing transitions) for the exactness tests.
struct random_case {
    int states, symbols;
    unsigned seed;
    double holes;
};
const random_case kCases[] = {{5, 2, 1, 0.0}, {8, 3, 2, 0.25}, {11, 2, 3, 0.5}, {4, 4, 4, 0.0}};

TEST(StationaryDistribution, SerialMatchesTheDenseRuleBitForBit) {
    for (const random_case& c : kCases) {
        PFSA m = random_automaton(c.states, c.symbols, c.seed, c.holes);
        m.gen_Stationary();
        EXPECT_EQ(m.Stationary, dense_stationary(dense_pi(m), 10000)) << "seed " << c.seed;
    }
}

TEST(StationaryDistribution, ParallelMatchesTheRuleAtAnyThreadCount) {
    // 120 states over 3 symbols are enough work for the products to use every thread.
    for (int threads : {1, 4}) {
        const thread_count scope(threads);
        PFSA m = random_automaton(120, 3, 5, 0.1);
        m.gen_Stationary(37);
        EXPECT_EQ(m.Stationary, dense_stationary(dense_pi(m), 37)) << threads << " threads";
        PFSA serial = random_automaton(8, 3, 2, 0.25), parallel = serial;
        serial.gen_Stationary();
        parallel.gen_Stationary(10000);
        EXPECT_EQ(parallel.Stationary, serial.Stationary) << threads << " threads";
    }
}

TEST(StationaryDistribution, RowsThatMayGrowTakeTheCheckedProducts) {
    // A row of PI summing to 2 fails the bound on the powers, so every product is
    // checked; here the powers stay finite and match the dense rule.
    for (bool parallel : {false, true}) {
        PFSA m = unwalked({{2.0, 0.0}, {0.5, 0.5}}, {{1, 1}, {1, 1}});
        parallel ? m.gen_Stationary(10000) : m.gen_Stationary();
        EXPECT_EQ(m.Stationary, dense_stationary(dense_pi(m), 10000)) << parallel;
    }
    // Powers of 3 overflow; the dense rule then ends in inf / inf, and so does this.
    PFSA growing = unwalked({{1.5, 1.5}}, {{0, 0}});
    growing.gen_Stationary();
    EXPECT_TRUE(std::isnan(growing.Stationary[0]));
    EXPECT_TRUE(std::isnan(dense_stationary(dense_pi(growing), 10000)[0]));
}

TEST(StationaryDistribution, CarriesTheStatedBiasOfTheAverage) {
    // Exact stationary law of two_state(): (2/3, 1/3). The Cesàro diagonal differs from it
    // by O(1/iterations); the rule, not the eigenvector, is what is computed.
    PFSA m = two_state();
    m.gen_Stationary();
    EXPECT_NEAR(m.Stationary[0], 2.0 / 3.0, 1e-3);
    EXPECT_NE(m.Stationary[0], 2.0 / 3.0);
}

// ---- derived values left from other tables ----

TEST(DerivedMatrices, EmptyTableEmptiesPI) {
    PFSA m = two_state();
    m.gen_PI();
    m.set_aut(aut_table());
    m.gen_PI();
    EXPECT_TRUE(m.PI.empty());
}

TEST(DerivedMatrices, GammaHoldsOnlyTheCurrentSymbols) {
    PFSA m = unwalked({{0.2, 0.3, 0.5}}, {{0, 0, 0}});
    m.gen_Gamma();
    m.set_pit(probabilities({{0.5, 0.5}}));
    m.set_aut(transitions({{0, 0}}));
    m.gen_Gamma();
    EXPECT_EQ(m.Gamma.size(), 2u);
    EXPECT_EQ(m.Gamma.at(symbol(1)), matrix({{0.5}}));
}

TEST(DerivedMatrices, ReadersRebuildValuesShapedForOtherTables) {
    // Derived values of a two-state automaton, then the tables of a three-state one:
    // scoring must read the new tables, not walk the old 2×2 matrices.
    PFSA m = two_state();
    const std::vector<symbol> seq = letters({0, 1, 1, 0, 1});
    m.log_likelihood(seq);
    const PFSA other = random_automaton(3, 2, 9);
    m.set_pit(other.pit);
    m.set_aut(other.aut);
    PFSA fresh = random_automaton(3, 2, 9);
    EXPECT_EQ(m.log_likelihood(seq), fresh.log_likelihood(seq));
    EXPECT_EQ(m.Stationary, fresh.Stationary);
}

TEST(DerivedMatrices, NewTablesOfTheSameShapeAreReadAfresh) {
    // Derived values of two_state(), then the rows or transitions of another automaton
    // of the same shape: the old matrices would fit, so only emptying them makes the
    // score read the new tables.
    const std::vector<std::vector<double>> old_rows{{0.9, 0.1}, {0.2, 0.8}};
    const std::vector<std::vector<double>> new_rows{{0.3, 0.7}, {0.6, 0.4}};
    const std::vector<std::vector<int>> old_next{{0, 1}, {0, 1}}, new_next{{1, 0}, {1, 0}};
    const std::vector<symbol> seq = letters({0, 1, 1, 0, 1, 1, 1});
    for (const bool rows : {true, false}) {
        for (const bool next : {true, false}) {
            PFSA m = unwalked(old_rows, old_next);
            m.log_likelihood(seq);
            if (rows) m.set_pit(probabilities(new_rows));
            if (next) m.set_aut(transitions(new_next));
            PFSA fresh = unwalked(rows ? new_rows : old_rows, next ? new_next : old_next);
            EXPECT_EQ(m.log_likelihood(seq), fresh.log_likelihood(seq)) << rows << next;
            EXPECT_EQ(m.PI, fresh.PI) << rows << next;
            EXPECT_EQ(m.Stationary, fresh.Stationary) << rows << next;
        }
    }
}

TEST(DerivedMatrices, TablesWithGapsReadNothingBeyondThem) {
    // State 1 has no probability row, state 0 points at a state that does not exist and
    // row 1 is short: such entries read as no transition and probability 0.
    PFSA m(probabilities({{0.5, 0.5}}), aut_table({{0, {{0, 7}, {1, 1}}}, {1, {{0, 0}}}}), 0, 0);
    m.gen_PI();
    EXPECT_EQ(m.PI, matrix({{0.0, 0.5}, {0.0, 0.0}}));
    EXPECT_TRUE(std::isfinite(m.log_likelihood(letters({1, 0}))));
    m.Xpit = probabilities({{1.0}, {1.0}});
    EXPECT_EQ(m.runX(letters({1}), 2).size(), 2u);
    EXPECT_EQ(m.run_graph(letters({1, 1, 0})), std::vector<double>({1.0 / 3, 1.0 / 3}));
}

// ---- likelihood ----

TEST(LogLikelihood, EmptySequenceScoresZero) {
    PFSA m = two_state();
    EXPECT_EQ(m.log_likelihood(std::vector<symbol>()), 0.0);
    EXPECT_EQ(m.log_likelihood(std::vector<std::vector<symbol>>{{}, letters({0})})[0], 0.0);
    EXPECT_TRUE(m.log_likelihood(std::vector<std::vector<symbol>>()).empty());
}

TEST(LogLikelihood, OneStateFairCoinScoresOneBit) {
    PFSA m = unwalked({{0.5, 0.5}}, {{0, 0}});
    for (const auto& seq : {letters({0}), letters({1, 1, 1}), random_sequence(500, 2, 5)})
        EXPECT_EQ(m.log_likelihood(seq), 1.0);
}

TEST(LogLikelihood, MatchesTheDenseRuleBitForBit) {
    for (const random_case& c : kCases) {
        PFSA m = random_automaton(c.states, c.symbols, c.seed);
        const std::vector<symbol> seq = random_sequence(300, c.symbols, c.seed + 100);
        const double score = m.log_likelihood(seq);
        EXPECT_EQ(score, dense_log_likelihood(m, m.Stationary, seq)) << "seed " << c.seed;
    }
}

TEST(LogLikelihood, ImpossibleOrForeignSymbolsScoreInfinity) {
    // Symbol 1 has probability 0; symbol 7 has no column at all, so it is impossible too
    // and nothing reads beyond the tables.
    PFSA certain = unwalked({{1.0, 0.0}}, {{0, -1}});
    EXPECT_EQ(certain.log_likelihood(letters({0, 1})), inf);
    EXPECT_EQ(certain.log_likelihood(letters({0, 7, 0})), inf);
    EXPECT_EQ(certain.log_likelihood(std::vector<std::vector<symbol>>{letters({7}), letters({0})}),
              std::vector<double>({inf, 0.0}));
}

TEST(LogLikelihood, ManySequencesMatchOneAtATimeAtAnyThreadCount) {
    PFSA single = random_automaton(7, 3, 11, 0.1);
    std::vector<std::vector<symbol>> seqs;
    for (unsigned i = 0; i < 9; ++i) seqs.push_back(random_sequence(50 + 13 * i, 3, 40 + i));
    seqs.push_back({});
    std::vector<double> expected;
    for (const auto& seq : seqs) expected.push_back(single.log_likelihood(seq));
    for (int threads : {1, 4}) {
        const thread_count scope(threads);
        PFSA m = random_automaton(7, 3, 11, 0.1);
        EXPECT_EQ(m.log_likelihood(seqs), expected) << threads << " threads";
    }
}

// Entropy rate Σ π_i H(pit_i) of a chain whose symbols name the next state.
double entropy_rate(PFSA& m) {
    m.gen_Stationary();
    double h = 0.0;
    for (std::size_t i = 0; i < m.Stationary.size(); ++i)
        h += m.Stationary[i] * dist_entropy(m.pit.at(static_cast<int>(i)));
    return h;
}

TEST(LogLikelihood, OwnSampleScoresItsEntropyRateAndWorseUnderOthers) {
    // Any fixed seed; 10^5 symbols put the sample's score within about 0.005 bits of the
    // rate, so 0.02 leaves a wide margin.
    const fixed_rng_seed seed(20240601);
    PFSA m = unwalked({{0.9, 0.1}, {0.3, 0.7}}, {{0, 1}, {0, 1}});
    const std::vector<symbol> sample = m.gen_data(100000).seq;
    const double rate = entropy_rate(m);
    const double own = m.log_likelihood(sample);
    EXPECT_NEAR(own, rate, 0.02);
    PFSA fair = SCC_UTIL__::FWN(2);
    PFSA wrong = unwalked({{0.3, 0.7}, {0.9, 0.1}}, {{0, 1}, {0, 1}});
    EXPECT_GT(fair.log_likelihood(sample), own + 0.1) << "rate " << rate;
    EXPECT_GT(wrong.log_likelihood(sample), own + 0.1);
}

// ---- likelihood distance ----

TEST(LikelihoodDistance, SymmetricWithZeroDiagonalFromGivenAutomata) {
    std::vector<std::vector<symbol>> seqs = {random_sequence(200, 2, 1), random_sequence(300, 2, 2),
                                             letters({0, 0, 0, 0, 0, 0, 0, 0})};
    std::vector<PFSA> models = {two_state(), SCC_UTIL__::FWN(2)};
    const distance_table d = llk_distance(seqs, models);
    ASSERT_EQ(d.size(), 3u);
    std::vector<std::vector<double>> L;
    for (PFSA& m : models) L.push_back(m.log_likelihood(seqs));
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(d.at(i).at(i), 0.0);
        for (unsigned j = 0; j < i; ++j) {
            EXPECT_EQ(d.at(i).at(j), d.at(j).at(i));
            const double expected =
                (std::fabs(L[0][i] - L[0][j]) + std::fabs(L[1][i] - L[1][j])) / 2.0;
            EXPECT_EQ(d.at(i).at(j), expected);
        }
    }
}

TEST(LikelihoodDistance, ReferenceChainsAreSizedByTheSymbols) {
    std::vector<std::vector<symbol>> seqs = {random_sequence(100, 3, 1),
                                             random_sequence(100, 2, 2)};
    std::vector<PFSA> chains = {
        SCC_UTIL__::generate_mc(3, 3, "M"), SCC_UTIL__::generate_mc(3, 9, "M"),
        SCC_UTIL__::generate_mc(3, 3, "S"), SCC_UTIL__::generate_mc(3, 6, "T")};
    EXPECT_EQ(llk_distance(seqs, {}), llk_distance(seqs, chains));
}

TEST(LikelihoodDistance, SymbolsWithGapsAreReadByRank) {
    // Two distinct symbols, 0 and 5: the chains have two symbols, and 5 is read as 1.
    std::vector<std::vector<symbol>> gapped = {letters({0, 5, 5, 0, 5}), letters({5, 5, 5, 0})};
    std::vector<std::vector<symbol>> ranked = {letters({0, 1, 1, 0, 1}), letters({1, 1, 1, 0})};
    const distance_table d = llk_distance(gapped, {});
    EXPECT_EQ(d, llk_distance(ranked, {}));
    EXPECT_TRUE(std::isfinite(d.at(0).at(1)));
    EXPECT_EQ(gapped[0], letters({0, 5, 5, 0, 5}));  // the caller's sequences stay
}

TEST(LikelihoodDistance, NoSymbolsGiveZeroDistances) {
    std::vector<std::vector<symbol>> none;
    EXPECT_TRUE(llk_distance(none, {}).empty());
    EXPECT_TRUE(llk_distance(none, {two_state()}).empty());
    std::vector<std::vector<symbol>> empty = {{}, {}};
    const distance_table d = llk_distance(empty, {});
    EXPECT_EQ(d, distance_table({{0, {{0, 0.0}, {1, 0.0}}}, {1, {{0, 0.0}, {1, 0.0}}}}));
}

TEST(LikelihoodDistance, TwoImpossibleSequencesAgree) {
    // Both sequences are impossible under `certain` (+inf each): that automaton adds 0,
    // not inf − inf; the fair coin tells them apart by nothing either.
    PFSA certain = unwalked({{1.0, 0.0}}, {{0, -1}});
    std::vector<std::vector<symbol>> seqs = {letters({1}), letters({1, 1}), letters({0})};
    const distance_table d = llk_distance(seqs, {certain, SCC_UTIL__::FWN(2)});
    EXPECT_EQ(d.at(1).at(0), 0.0);
    EXPECT_EQ(d.at(2).at(0), inf);
}

TEST(LikelihoodDistance, SameAtAnyThreadCount) {
    std::vector<std::vector<symbol>> seqs;
    for (unsigned i = 0; i < 6; ++i) seqs.push_back(random_sequence(400, 3, 70 + i));
    distance_table one, four;
    {
        const thread_count scope(1);
        one = llk_distance(seqs, {});
    }
    {
        const thread_count scope(4);
        four = llk_distance(seqs, {});
    }
    EXPECT_EQ(one, four);
}

}  // namespace
