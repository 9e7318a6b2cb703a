// Thinning, agreement, inversion and driving an automaton with a stream. Random
// operations are checked by their distributions, against the exact laws and against
// the one-draw-per-letter reference, and by composition under a fixed seed.
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "automata/pfsa.h"
#include "foundation/annihilation_run.h"
#include "foundation/random_draws.h"
#include "foundation/random_source.h"
#include "foundation/symbolic_string.h"
#include "foundation/walk_rules.h"
#include "tests/foundation/distribution_checks.h"
#include "tests/foundation/stream_algebra_reference.h"

namespace {

namespace dc = distribution_checks;

// Any fixed value makes every generator reproducible; these have no meaning.
constexpr unsigned long kSeed = 20240611;           // operators under the test seam
constexpr unsigned long kReferenceSeed = 19890305;  // the reference paths' own generator

// A generator of the reference paths, seeded with kReferenceSeed.
struct reference_rng {
    gsl_rng* r = gsl_rng_alloc(gsl_rng_mt19937);
    reference_rng() { gsl_rng_set(r, kReferenceSeed); }
    ~reference_rng() { gsl_rng_free(r); }
    reference_rng(const reference_rng&) = delete;
    reference_rng& operator=(const reference_rng&) = delete;
};

std::vector<symbol> letters(std::initializer_list<std::uint32_t> values) {
    return std::vector<symbol>(values.begin(), values.end());
}

// A stream of n letters drawn uniformly from 0 … k−1 with its own fixed-seed generator.
Symbolic_string_ uniform_stream(std::size_t n, std::uint32_t k) {
    gsl_rng* r = gsl_rng_alloc(gsl_rng_mt19937);
    gsl_rng_set(r, 7);
    std::vector<symbol> s(n);
    for (auto& x : s) x = symbol(static_cast<std::uint32_t>(gsl_rng_uniform_int(r, k)));
    gsl_rng_free(r);
    return Symbolic_string_(s, k);
}

std::vector<double> frequencies(const std::vector<symbol>& s, std::uint32_t k) {
    std::vector<double> f(k, 0.0);
    for (const symbol& x : s) f.at(x.value) += 1.0;
    for (double& v : f) v /= static_cast<double>(s.size());
    return f;
}

// ---- agreement ----

TEST(Agreement, KeepsTheLeftLettersWhereBothAgree) {
    const Symbolic_string_ left(letters({0, 1, 1, 0, 2}), 3);
    const Symbolic_string_ right(letters({0, 0, 1, 0}), 7);
    const Symbolic_string_ sum = left + right;
    EXPECT_EQ(sum.seq, letters({0, 1, 0}));
    EXPECT_EQ(sum.alphabet_size, 3u);  // the right operand's size plays no part
    EXPECT_EQ((left + right.seq).seq, letters({0, 1, 0}));
}

TEST(Agreement, WithAnEmptyOperandIsEmpty) {
    const Symbolic_string_ s(letters({0, 1}), 2);
    EXPECT_TRUE((s + Symbolic_string_(letters({}), 2)).seq.empty());
    EXPECT_TRUE((Symbolic_string_(letters({}), 2) + s).seq.empty());
}

// ---- thinning ----

// A pair of neighbours 0, 1 after `offset` letters that never survive but still take
// their draws, so the pair sits at every position within a generator output and across
// output boundaries. Its four outcomes (none, first, second, both kept) must follow
// independent keeps with probability 1/k. The chi-square statistic over all offsets is
// held to its 0.001 critical value, so a correct path fails about once in a thousand.
void expect_independent_neighbours(
    const std::function<Symbolic_string_(const Symbolic_string_&)>& thin, std::uint32_t k,
    const std::string& path) {
    constexpr int offsets = 70;  // past two 32-letter outputs and three blocks of 20 digits
    constexpr int calls = 1200;  // per offset: about 75 calls expect "both" at k = 4
    const double p = 1.0 / k;
    const std::vector<double> law = {(1 - p) * (1 - p), p * (1 - p), (1 - p) * p, p * p};
    double statistic = 0.0;
    for (int offset = 0; offset < offsets; ++offset) {
        std::vector<symbol> s(static_cast<std::size_t>(offset), symbol(k));
        s.push_back(symbol(0));
        s.push_back(symbol(1));
        const Symbolic_string_ stream(s, k);
        std::vector<double> seen(4, 0.0);
        for (int c = 0; c < calls; ++c) {
            const std::vector<symbol> kept = thin(stream).seq;
            const bool first = !kept.empty() && kept.front() == symbol(0);
            const bool second = !kept.empty() && kept.back() == symbol(1);
            seen[first + 2 * second] += 1.0;
        }
        std::vector<double> expected(4);
        for (int i = 0; i < 4; ++i) expected[i] = law[i] * calls;
        statistic += dc::chi_square(seen, expected);
    }
    EXPECT_LT(statistic, dc::chi_square_critical_001(3.0 * offsets)) << path << ", k = " << k;
}

TEST(Thinning, NeighboursSurviveIndependentlyWithProbabilityOneOverK) {
    reference_rng ref;
    const fixed_rng_seed seed(kSeed, seed_rule::once);
    for (const std::uint32_t k : {2u, 3u, 4u, 5u, 8u}) {
        expect_independent_neighbours([](const Symbolic_string_& s) { return ~s; }, k, "operator");
        expect_independent_neighbours(
            [&ref](const Symbolic_string_& s) { return reference::thin(s, ref.r); }, k,
            "reference");
    }
}

TEST(Thinning, EachLetterSurvivesWithProbabilityOneOverK) {
    const std::uint32_t k = 4;
    const Symbolic_string_ s = uniform_stream(200000, k);
    const fixed_rng_seed seed(kSeed);
    const Symbolic_string_ thinned = ~s;
    const std::vector<double> before = frequencies(s.seq, k);
    std::vector<double> kept(k, 0.0);
    for (const symbol& x : thinned.seq) kept[x.value] += 1.0;
    for (std::uint32_t x = 0; x < k; ++x) {
        const double rate = kept[x] / (before[x] * s.seq.size());
        // About 50000 letters each: the rate's standard deviation is about 0.002.
        EXPECT_NEAR(rate, 1.0 / k, 0.01) << "letter " << x;
    }
}

TEST(Thinning, LettersAtOrAboveTheAlphabetSizeNeverSurvive) {
    const Symbolic_string_ s(std::vector<symbol>(1000, symbol(2)), 2);
    EXPECT_TRUE((~s).seq.empty());
}

TEST(Thinning, EmptyStreamAndEmptyAlphabetGiveEmptyStreams) {
    const Symbolic_string_ empty(letters({}), 3);
    EXPECT_TRUE((~empty).seq.empty());
    EXPECT_EQ((~empty).alphabet_size, 3u);
    // No letter is below 0, and no draw with bound 0 is made.
    const Symbolic_string_ no_alphabet(letters({0, 1, 0}), 0);
    EXPECT_TRUE((~no_alphabet).seq.empty());
    EXPECT_EQ((~no_alphabet).alphabet_size, 0u);
}

// ---- inversion ----

TEST(Inversion, OfTwoLettersIsTheirThinningWithTheLettersExchanged) {
    const Symbolic_string_ s = uniform_stream(3000, 2);
    std::vector<symbol> expected;
    {
        const fixed_rng_seed seed(kSeed);
        for (const symbol& x : (~s).seq) expected.push_back(symbol(1 - x.value));
    }
    const fixed_rng_seed seed(kSeed);
    const Symbolic_string_ inverted = !s;
    EXPECT_EQ(inverted.seq, expected);
    EXPECT_EQ(inverted.alphabet_size, 2u);
}

// Clock seeds: the k − 1 thinnings must differ, which a fixed seed would prevent.
TEST(Inversion, OfThreeLettersKeepsPositionsWhereTheThinningsDiffer) {
    const std::uint32_t k = 3;
    const Symbolic_string_ s = uniform_stream(300000, k);
    const Symbolic_string_ inverted = !s;
    EXPECT_EQ(inverted.alphabet_size, k);
    // Each thinning holds about n/3 uniform letters; a position is kept when the two
    // copies' letters differ (probability 2/3), so about 2n/9 letters come out.
    const double expected = 300000.0 * 2.0 / 9.0;
    EXPECT_NEAR(inverted.seq.size(), expected, 0.02 * expected);
    for (double f : frequencies(inverted.seq, k)) EXPECT_NEAR(f, 1.0 / k, 0.01);
}

// Per alphabet, the inversion's output length and its count of zeros over 400 runs of
// the operator and of the reference, compared by the two-sample Kolmogorov–Smirnov test
// at level 0.001.
TEST(Inversion, MatchesTheReferenceInDistribution) {
    reference_rng ref;
    const fixed_rng_seed seed(kSeed, seed_rule::once);
    constexpr int runs = 400;
    for (const std::uint32_t k : {2u, 3u, 4u, 5u}) {
        const Symbolic_string_ s = uniform_stream(60, k);
        std::vector<double> length[2], zeros[2];
        for (int r = 0; r < runs; ++r) {
            const Symbolic_string_ outs[2] = {!s, reference::invert(s, ref.r)};
            for (int p = 0; p < 2; ++p) {
                EXPECT_EQ(outs[p].alphabet_size, k);
                length[p].push_back(static_cast<double>(outs[p].seq.size()));
                zeros[p].push_back(static_cast<double>(
                    std::count(outs[p].seq.begin(), outs[p].seq.end(), symbol(0))));
            }
        }
        const double critical = dc::ks_critical(0.001, runs, runs);
        EXPECT_LT(dc::ks_statistic(length[0], length[1]), critical) << "k = " << k;
        EXPECT_LT(dc::ks_statistic(zeros[0], zeros[1]), critical) << "k = " << k;
    }
}

TEST(Inversion, OfAConstantStreamOverThreeLettersIsEmpty) {
    // Every thinning holds only letter 0, so two letters remain at every position.
    const Symbolic_string_ s(std::vector<symbol>(5000, symbol(0)), 3);
    EXPECT_TRUE((!s).seq.empty());
}

TEST(Inversion, DegenerateAlphabets) {
    const Symbolic_string_ one(letters({0, 0, 0}), 1);
    EXPECT_EQ((!one).seq, letters({0, 0, 0}));  // the set {0} always leaves letter 0
    EXPECT_EQ((!one).alphabet_size, 1u);
    const Symbolic_string_ none(letters({0, 1}), 0);
    EXPECT_TRUE((!none).seq.empty());
    EXPECT_EQ((!none).alphabet_size, 0u);
}

// ---- driving an automaton ----

// The states a drive passes through from state 0 (automata of at most two rows start
// there), as the maps read: an absent transition goes to 0. −1 marks a position that
// emits nothing; otherwise the state that emits there.
std::vector<int> emitting_states(const std::vector<symbol>& seq, aut_table aut) {
    std::vector<int> states(seq.size(), -1);
    int q = 0;
    for (std::size_t j = 0; j < seq.size(); ++j) {
        const int t = aut[q][seq[j]];
        if (t == -1) continue;
        states[j] = q;
        q = t;
    }
    return states;
}

// P(letter i) of `draw_letter` with a row and k letters for u uniform in [0, 1): the
// measure of each letter's set of u, read on a grid of 2^16 midpoints (an error of at
// most 2^−16 per boundary, far below what the counts resolve).
std::vector<double> letter_law(const std::vector<double>& row, std::size_t k) {
    std::vector<double> law(std::max<std::size_t>(k, 1), 0.0);
    constexpr int grid = 1 << 16;
    for (int i = 0; i < grid; ++i) law[draw_letter(row, k, (i + 0.5) / grid).value] += 1.0 / grid;
    return law;
}

struct DriveCase {
    const char* name;
    pit_table pit;
    aut_table aut;
};

// Per emitting state the letter counts, and per pair of neighbouring emissions the pair
// counts, must follow the law of `draw_letter` with independent uniforms. Both chi-square
// statistics are held to their 0.001 critical values.
TEST(Drive, LettersFollowEachStatesRowIndependently) {
    const std::vector<DriveCase> cases = {
        {"complete",
         {{0, {0.2, 0.3, 0.5}}, {1, {0.6, 0.1, 0.3}}},
         {{0, {{0, 1}, {1, 0}, {2, 1}}}, {1, {{0, 0}, {1, 1}, {2, 0}}}}},
        // −1 keeps the state and draws nothing; letter 2 is absent and goes to state 0.
        {"gaps",
         {{0, {0.5, 0.5}}, {1, {0.1, 0.9}}},
         {{0, {{0, 1}, {1, -1}}}, {1, {{0, -1}, {1, 0}}}}},
        // Next state 5 has no rows at all: it draws from an empty row and goes to 0.
        {"absent state",
         {{0, {0.3, 0.3, 0.4}}, {1, {0.5, 0.5, 0.0}}},
         {{0, {{0, 1}, {1, 5}, {2, 0}}}, {1, {{0, 0}, {1, 1}, {2, 5}}}}},
        {"short row",
         {{0, {0.4, 0.4, 0.2}}, {1, {0.9}}},
         {{0, {{0, 1}, {1, 1}, {2, 1}}}, {1, {{0, 0}, {1, 0}, {2, 1}}}}},
        // A negative entry makes the running sums fall: the first sum to reach u decides.
        {"unordered sums",
         {{0, {0.5, -0.3, 0.8}}, {1, {0.1, 0.6, 0.3}}},
         {{0, {{0, 1}, {1, 0}, {2, 0}}}, {1, {{0, 0}, {1, 1}, {2, 1}}}}},
        {"one letter", {{0, {1.0}}, {1, {1.0}}}, {{0, {{0, 1}, {1, 0}}}, {1, {{0, 0}, {1, -1}}}}},
        {"nibble-close sums",  // two running sums inside one 1/16 of [0, 1)
         {{0, {0.51, 0.01, 0.48}}, {1, {0.03, 0.01, 0.96}}},
         {{0, {{0, 1}, {1, 0}, {2, 1}}}, {1, {{0, 0}, {1, 1}, {2, 0}}}}},
    };
    const Symbolic_string_ x = uniform_stream(6000, 3);
    reference_rng ref;
    const fixed_rng_seed seed(kSeed, seed_rule::once);
    for (const DriveCase& c : cases) {
        PFSA model;
        model.pit = c.pit;
        model.aut = c.aut;
        const std::vector<int> states = emitting_states(x.seq, c.aut);
        const std::size_t k = c.pit.at(0).size();
        const std::size_t cells = std::max<std::size_t>(k, 1);
        pit_table rows = c.pit;  // an absent row reads as an empty one
        std::map<int, std::vector<double>> law;
        for (const int q : states)
            if (q >= 0 && !law.count(q)) law[q] = letter_law(rows[q], k);
        const std::vector<std::pair<std::string, std::function<Symbolic_string_()>>> paths = {
            {"operator", [&] { return x * model; }},
            {"reference", [&] { return reference::drive(x, model, ref.r); }}};
        for (const auto& [path, drive] : paths) {
            std::map<int, std::vector<double>> seen, expected;
            std::vector<double> pairs(cells * cells, 0.0), pairs_expected(cells * cells, 0.0);
            for (int run = 0; run < 6; ++run) {
                const Symbolic_string_ out = drive();
                ASSERT_EQ(out.seq.size(), x.seq.size()) << c.name;
                EXPECT_EQ(out.alphabet_size, k) << c.name;
                for (std::size_t j = 0; j < states.size(); ++j) {
                    const int q = states[j];
                    if (q < 0) {
                        EXPECT_EQ(out.seq[j], symbol(0)) << c.name;
                        continue;
                    }
                    auto& s_q = seen[q];
                    auto& e_q = expected[q];
                    s_q.resize(cells, 0.0);
                    e_q.resize(cells, 0.0);
                    s_q.at(out.seq[j].value) += 1.0;
                    for (std::size_t a = 0; a < cells; ++a) e_q[a] += law[q][a];
                    if (j + 1 < states.size() && states[j + 1] >= 0) {
                        pairs.at(out.seq[j].value * cells + out.seq[j + 1].value) += 1.0;
                        for (std::size_t a = 0; a < cells; ++a)
                            for (std::size_t b = 0; b < cells; ++b)
                                pairs_expected[a * cells + b] += law[q][a] * law[states[j + 1]][b];
                    }
                }
            }
            double statistic = 0.0;
            double df = 0.0;
            for (const auto& [q, counts] : seen) {
                statistic += dc::chi_square(counts, expected[q]);
                df += static_cast<double>(cells) - 1.0;
            }
            if (df > 0) {
                EXPECT_LT(statistic, dc::chi_square_critical_001(df)) << c.name << ", " << path;
            }
            if (cells > 1) {
                EXPECT_LT(dc::chi_square(pairs, pairs_expected),
                          dc::chi_square_critical_001(static_cast<double>(cells * cells - 1)))
                    << c.name << ", " << path << ": neighbouring letters";
            }
        }
        EXPECT_EQ(model.pit, c.pit) << c.name << ": reading never adds rows or entries";
        EXPECT_EQ(model.aut, c.aut) << c.name;
    }
}

// The drive compares 32-bit outputs with integer thresholds instead of the uniform
// double with the running sums; both rest on these two exact facts.
TEST(Drive, UniformDoubleOfTheDefaultGeneratorIsItsOutputOver2To32) {
    gsl_rng* a = gsl_rng_alloc(gsl_rng_mt19937);
    gsl_rng* b = gsl_rng_alloc(gsl_rng_mt19937);
    gsl_rng_set(a, kSeed);
    gsl_rng_set(b, kSeed);
    EXPECT_TRUE(uniform_is_raw_over_2_32(a));
    EXPECT_EQ(output_bits(a), 32u);
    for (int i = 0; i < 200000; ++i)
        ASSERT_EQ(gsl_ran_flat(a, 0.0, 1.0), static_cast<double>(gsl_rng_get(b)) / 4294967296.0);
    gsl_rng_free(a);
    gsl_rng_free(b);
    gsl_rng* other = gsl_rng_alloc(gsl_rng_ranlux);  // 24-bit outputs: the double path
    EXPECT_FALSE(uniform_is_raw_over_2_32(other));
    EXPECT_EQ(output_bits(other), 24u);
    gsl_rng_free(other);
}

TEST(Drive, ThresholdSplitsTheOutputsExactlyWhereTheSumDoes) {
    constexpr double two_32 = 4294967296.0;
    const std::vector<double> sums = {0.0,
                                      1e-300,
                                      0.2,
                                      0.3,
                                      0.5,
                                      1.0 / 3.0,
                                      0.9,
                                      0.5 + 1.0 / two_32,
                                      1.0 - 1e-12,
                                      1.0,
                                      1.5,
                                      -0.3,
                                      std::ldexp(1.0, -32),
                                      std::ldexp(3.0, -33)};
    for (const double s : sums) {
        const std::uint64_t t = uniform_threshold(s);
        ASSERT_LE(t, std::uint64_t{1} << 32) << s;
        // "s < u" holds for u = r / 2^32 exactly from r = t on.
        if (t > 0) {
            EXPECT_FALSE(s < static_cast<double>(t - 1) / two_32) << s;
        }
        if (t < (std::uint64_t{1} << 32)) {
            EXPECT_TRUE(s < static_cast<double>(t) / two_32) << s;
        }
    }
}

TEST(Drive, ATransitionOfMinusOneOutputsZeroAndStays) {
    PFSA model;
    model.pit = {{0, {0.0, 1.0}}};
    model.aut = {{0, {{0, -1}, {1, 0}}}};
    const Symbolic_string_ x(std::vector<symbol>(50, symbol(0)), 2);
    const Symbolic_string_ out = x * model;
    EXPECT_EQ(out.seq, std::vector<symbol>(50, symbol(0)));
    // Letter 1 is defined and emits from the row (0, 1): letter 1 unless u is exactly 0.
    const Symbolic_string_ y(letters({1, 0, 1}), 2);
    EXPECT_EQ((y * model).seq, letters({1, 0, 1}));
}

TEST(Drive, LeavesTheAutomatonsWalkStateAlone) {
    PFSA model;
    model.pit = {{0, {0.5, 0.5}}, {1, {0.5, 0.5}}};
    model.aut = {{0, {{0, 1}, {1, 0}}}, {1, {{0, 0}, {1, 1}}}};
    model.current_state = 1;
    model.data = letters({1, 1, 0});
    (void)(uniform_stream(100, 2) * model);
    EXPECT_EQ(model.current_state, 1);
    EXPECT_EQ(model.data, letters({1, 1, 0}));
}

TEST(Drive, NeverStartsInTheLastState) {
    // Each state emits its own number (rows put all mass on one letter; the letter before
    // it has running sum 0, reached only by u = 0), so the first output shows the start.
    PFSA model;
    model.pit = {{0, {1.0, 0.0, 0.0}}, {1, {0.0, 1.0, 0.0}}, {2, {0.0, 0.0, 1.0}}};
    model.aut = {{0, {{0, 0}}}, {1, {{0, 1}}}, {2, {{0, 2}}}};
    const Symbolic_string_ x(letters({0, 0}), 1);
    for (int run = 0; run < 20; ++run) EXPECT_NE((x * model).seq.at(0), symbol(2));
    // With two rows the start is always state 0.
    model.pit.erase(2);
    model.aut.erase(2);
    for (int run = 0; run < 20; ++run) EXPECT_EQ((x * model).seq.at(0), symbol(0));
}

TEST(Drive, EmptyRowOfStateZeroGivesZerosOverNoAlphabet) {
    PFSA model;
    model.pit = {{0, {}}};
    model.aut = {{0, {{0, 0}}}};
    const Symbolic_string_ out = Symbolic_string_(letters({0, 0, 0}), 1) * model;
    EXPECT_EQ(out.seq, letters({0, 0, 0}));
    EXPECT_EQ(out.alphabet_size, 0u);
}

TEST(Drive, EmptyAutomatonEmitsFromRowZeroOfNothing) {
    const Symbolic_string_ out = Symbolic_string_(letters({1, 0}), 2) * PFSA();
    EXPECT_EQ(out.seq, letters({0, 0}));
    EXPECT_EQ(out.alphabet_size, 0u);
}

// ---- the fused annihilation run ----

struct FusedCase {
    const char* name;
    PFSA model;
    Symbolic_string_ source;
    Symbolic_string_ target;
};

PFSA automaton(pit_table pit, aut_table aut) {
    PFSA m;
    m.pit = std::move(pit);
    m.aut = std::move(aut);
    return m;
}

// From one seeded start the fused run takes the operators' draws in their order, so
// each of several runs gives the sum (~target) + !(source * model) letter for letter,
// with empty memos and the target's alphabet. Automata of at most two rows start in 0.
TEST(AnnihilationRunStreams, EqualTheOperatorsComposedFromTheSameSeed) {
    const std::vector<FusedCase> cases = {
        {"two letters",
         automaton({{0, {0.7, 0.3}}, {1, {0.2, 0.8}}},
                   {{0, {{0, 1}, {1, 0}}}, {1, {{0, 0}, {1, -1}}}}),
         uniform_stream(3000, 2), uniform_stream(2500, 2)},
        {"three letters",
         automaton({{0, {0.2, 0.3, 0.5}}, {1, {0.51, 0.01, 0.48}}},
                   {{0, {{0, 1}, {1, 0}, {2, 1}}}, {1, {{0, 0}, {1, 1}, {2, 0}}}}),
         uniform_stream(3000, 3), uniform_stream(3000, 3)},
        {"five letters, target over four",
         automaton({{0, {0.1, 0.2, 0.3, 0.2, 0.2}}, {1, {0.5, 0.1, 0.1, 0.1, 0.2}}},
                   {{0, {{0, 1}, {1, 0}}}, {1, {{0, 0}, {1, 1}}}}),
         uniform_stream(3000, 2), uniform_stream(3000, 4)},
        {"sparse table",  // next state 7 is no row: the map walk
         automaton({{0, {0.4, 0.6}}, {1, {0.9, 0.1}}},
                   {{0, {{0, 1}, {1, 7}}}, {1, {{0, 0}, {1, 1}}}}),
         uniform_stream(2000, 2), uniform_stream(2000, 2)},
        {"unordered sums",
         automaton({{0, {0.5, -0.3, 0.8}}, {1, {0.1, 0.6, 0.3}}},
                   {{0, {{0, 1}, {1, 0}, {2, 0}}}, {1, {{0, 0}, {1, 1}, {2, 1}}}}),
         uniform_stream(2000, 3), uniform_stream(2000, 3)},
        {"source letters beyond the table",
         automaton({{0, {0.5, 0.5}}, {1, {0.3, 0.7}}}, {{0, {{0, 1}}}, {1, {{0, 0}}}}),
         uniform_stream(2000, 3), uniform_stream(2000, 2)},
        {"target letters beyond its alphabet",  // letters 2 never survive
         automaton({{0, {0.6, 0.4}}, {1, {0.3, 0.7}}},
                   {{0, {{0, 1}, {1, 0}}}, {1, {{0, 0}, {1, 1}}}}),
         uniform_stream(2000, 2), Symbolic_string_(uniform_stream(2000, 3).seq, 2)},
        {"one letter", automaton({{0, {1.0}}}, {{0, {{0, 0}, {1, 0}}}}), uniform_stream(500, 2),
         Symbolic_string_(std::vector<symbol>(400, symbol(0)), 1)},
        {"no letter", automaton({{0, {}}}, {{0, {{0, 0}}}}), uniform_stream(100, 1),
         uniform_stream(100, 2)},
        {"empty source", automaton({{0, {0.5, 0.5}}}, {{0, {{0, 0}}}}),
         Symbolic_string_(letters({}), 2), uniform_stream(100, 2)},
        {"empty target", automaton({{0, {0.5, 0.5}}}, {{0, {{0, 0}, {1, 0}}}}),
         uniform_stream(100, 2), Symbolic_string_(letters({}), 2)},
    };
    for (const FusedCase& c : cases) {
        std::vector<std::vector<symbol>> composed;
        {
            const fixed_rng_seed seed(kSeed, seed_rule::once);
            for (int run = 0; run < 3; ++run)
                composed.push_back(((~c.target) + !(c.source * c.model)).seq);
        }
        const fixed_rng_seed seed(kSeed, seed_rule::once);
        annihilation_run fused(c.model, c.source, c.target);
        for (int run = 0; run < 3; ++run) {
            Symbolic_string_& sum = fused.next();
            EXPECT_EQ(sum.seq, composed[run]) << c.name << ", run " << run;
            EXPECT_EQ(sum.alphabet_size, c.target.alphabet_size) << c.name;
            EXPECT_TRUE(sum.Phi.empty() && sum.Datapin.empty() && sum.Sync.empty()) << c.name;
            sum.get_reflected_norm(3);  // fills memos that the next run must not see
        }
        if (std::string(c.name) == "two letters") {
            EXPECT_NE(composed[0], composed[1]);  // the runs draw afresh
        }
    }
}

}  // namespace
