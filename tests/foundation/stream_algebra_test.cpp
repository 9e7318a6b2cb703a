// Thinning, agreement, inversion and driving an automaton with a stream. Random
// operations are checked exactly by replaying the generator under a fixed seed, and by
// their frequencies over many letters.
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "automata/pfsa.h"
#include "foundation/random_source.h"
#include "foundation/symbolic_string.h"
#include "foundation/walk_rules.h"

namespace {

// Any fixed value makes every generator reproducible; this one has no meaning.
constexpr unsigned long kSeed = 20240611;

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

TEST(Thinning, KeepsALetterExactlyWhenItsDrawEqualsIt) {
    const Symbolic_string_ s = uniform_stream(2000, 3);
    const fixed_rng_seed seed(kSeed);
    const Symbolic_string_ thinned = ~s;
    const rng_handle replay = make_seeded_rng();
    std::vector<symbol> expected;
    for (const symbol& x : s.seq)
        if (gsl_rng_uniform_int(replay.get(), 3) == x.value) expected.push_back(x);
    EXPECT_EQ(thinned.seq, expected);
    EXPECT_EQ(thinned.alphabet_size, 3u);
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

// The drive as the algorithm states it, on copies whose lookups insert what is missing:
// an absent transition reads as next state 0 and an absent row as an empty one. Only
// for automata of at most two rows, whose start is always state 0.
std::vector<symbol> reference_drive(const std::vector<symbol>& seq, aut_table aut, pit_table pit) {
    const rng_handle rng = make_seeded_rng();
    const std::size_t k = pit[0].size();
    std::vector<symbol> out(seq.size());
    int q = 0;
    for (std::size_t j = 0; j < seq.size(); ++j) {
        const int t = aut[q][seq[j]];
        if (t == -1) continue;
        out[j] = draw_letter(pit[q], k, gsl_ran_flat(rng.get(), 0.0, 1.0));
        q = t;
    }
    return out;
}

struct DriveCase {
    const char* name;
    pit_table pit;
    aut_table aut;
};

TEST(Drive, MatchesTheAlgorithmDrawForDraw) {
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
    };
    const Symbolic_string_ x = uniform_stream(5000, 3);
    for (const DriveCase& c : cases) {
        PFSA model;
        model.pit = c.pit;
        model.aut = c.aut;
        std::vector<symbol> expected;
        {
            const fixed_rng_seed seed(kSeed);
            expected = reference_drive(x.seq, c.aut, c.pit);
        }
        const fixed_rng_seed seed(kSeed);
        const Symbolic_string_ out = x * model;
        EXPECT_EQ(out.seq, expected) << c.name;
        EXPECT_EQ(out.alphabet_size, c.pit.at(0).size()) << c.name;
        EXPECT_EQ(model.pit, c.pit) << c.name << ": reading never adds rows or entries";
        EXPECT_EQ(model.aut, c.aut) << c.name;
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

}  // namespace
