// Synchronising words and entropy rates of a stream: the worked examples, the fixed and
// given search parameters, memo tables left by norms and earlier searches, the walk over
// merged extensions against a word-by-word transcription, huge alphabets and budgets, and
// the rate of a generated two-state process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "foundation/eps_compare.h"
#include "foundation/numeric.h"
#include "foundation/symbolic_string.h"

namespace {

word_t word(const std::vector<std::uint32_t>& values) {
    return word_t(values.begin(), values.end());
}

Symbolic_string_ stream(const std::vector<std::uint32_t>& values, std::uint32_t k) {
    return Symbolic_string_(word(values), k);
}

// n letters of a two-state chain: after 0 the next letter is 1 with probability `up`,
// after 1 it is 0 with probability `down`.
Symbolic_string_ two_state_chain(std::size_t n, double up, double down, unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<symbol> letters(n);
    std::uint32_t x = 0;
    for (auto& letter : letters) {
        letter = symbol(x);
        const double u = uniform(engine);
        x = (x == 0) ? (u < up ? 1 : 0) : (u < down ? 0 : 1);
    }
    return Symbolic_string_(letters, 2);
}

double bits(double p) { return p > 0.0 ? -p * std::log2(p) : 0.0; }
double binary_entropy(double p) { return bits(p) + bits(1.0 - p); }

const std::vector<std::uint32_t> kAlternating = {0, 1, 0, 1, 0, 1};

// ---- the search ----

TEST(SyncSearch, AlternatingStreamAcceptsItsFirstLetter) {
    // (): prepending 0 or 1 moves the next-letter distribution by 1 each, 2/4 > 0.01.
    // (0): (0, 0) never occurs, so the sum stops at 0 with the flag set and (0) passes.
    Symbolic_string_ s = stream(kAlternating, 2);
    s.getSync();
    EXPECT_EQ(s.Sync, word({0}));
}

TEST(SyncSearch, RepeatedLetterAcceptsTheEmptyWordOnTheFirstTry) {
    Symbolic_string_ s(word({0, 0, 0, 0, 0}));  // alphabet size 1
    s.Sync = word({0, 0});
    EXPECT_TRUE(s.getSync(0.01, 5).empty());  // the accepted empty word replaces Sync
    // Only the first try's derivatives were computed: () and its one extension.
    ASSERT_EQ(s.Phi.size(), 2u);
    EXPECT_EQ(s.Phi.begin()->first, word({}));
    EXPECT_EQ(s.Phi.rbegin()->first, word({0}));
}

TEST(SyncSearch, WithoutArgumentsLeavesAStreamWithASyncAlone) {
    Symbolic_string_ s = stream({0, 1, 1, 0, 1, 0, 0, 1, 1, 1}, 2);
    s.get_norm(2u);
    s.Sync = word({1});
    const Phi_table phi = s.Phi;
    const Datapin_table datapin = s.Datapin;
    s.getSync();
    EXPECT_EQ(s.Sync, word({1}));
    EXPECT_EQ(s.Phi, phi);
    EXPECT_EQ(s.Datapin, datapin);
}

TEST(SyncSearch, NoTriesClearsTheTablesAndReturnsTheCurrentSync) {
    Symbolic_string_ s = stream(kAlternating, 2);
    s.get_norm(2u);
    s.Sync = word({1, 0});
    std::vector<symbol>& result = s.getSync(0.01, 0);
    EXPECT_EQ(&result, &s.Sync);
    EXPECT_EQ(result, word({1, 0}));
    EXPECT_TRUE(s.Phi.empty());
    EXPECT_TRUE(s.Datapin.empty());
}

TEST(SyncSearch, FailedSearchKeepsOrAdvancesTheWord) {
    struct Case {
        std::vector<std::uint32_t> letters;
        unsigned tries;
        std::vector<std::uint32_t> expected;
    };
    // With a negative threshold no word passes. The alternating stream sets the flag on
    // its second try, so the search ends on the successor of (0); the other stream has
    // every short word followed by each letter and never sets it, so Sync stays.
    const std::vector<Case> cases = {
        {kAlternating, 2, {1}},
        {{0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 0}, 3, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        Symbolic_string_ s = stream(c.letters, 2);
        s.Sync = word({1, 1, 1});
        EXPECT_EQ(s.getSync(-1.0, c.tries), word(c.expected));
    }
}

TEST(SyncSearch, SearchWithParametersReplacesTheSync) {
    Symbolic_string_ s = stream(kAlternating, 2);
    s.Sync = word({1, 1});
    EXPECT_EQ(s.getSync(0.01, 10), word({0}));
}

// k·k = 2^32 wraps to 0 in 32 bits, which would make every quotient infinite or not a
// number. Formed exactly, the empty word's sum of 0 passes.
TEST(SyncSearch, HugeAlphabetDoesNotWrapTheLetterPairCount) {
    Symbolic_string_ s(std::vector<symbol>(50, symbol(0)), 1u << 16);
    s.Sync = word({5});
    EXPECT_TRUE(s.getSync(0.01, 1).empty());
}

TEST(SyncSearch, EmptyAlphabetAcceptsNothing) {
    Symbolic_string_ s = stream({1, 2, 1}, 0);
    s.Sync = word({2});
    // No word can pass with k = 0; even the largest number of tries ends at once.
    EXPECT_EQ(s.getSync(0.01, std::numeric_limits<unsigned>::max()), word({2}));
    Symbolic_string_ empty(std::vector<symbol>{});
    empty.getSync();
    EXPECT_TRUE(empty.Sync.empty());
}

TEST(EntropyRate, LettersBeyondTheAlphabetHaveNoTermOfTheirOwn) {
    // The letter 5 counts in the totals only. Of the ten words from (0), three are
    // followed by letters below 2: (0) by {1: 1, 5: 2}, so p_1 = 1/3 and p_0 = 0; (1) and
    // (0, 1) by a certain 1. Weights 1, 1, 1 of 3: the rate is (1/3)·(1/3)·log2 3.
    Symbolic_string_ s = stream({0, 5, 0, 5, 0, 1, 1}, 2);
    s.Sync = word({0});
    EXPECT_NEAR(s.entropy(), std::log2(3.0) / 9, 1e-7);  // p is single precision
}

// ---- memo tables left by other operations ----

// 3000 letters over 3 from a fixed seed; any seed gives a stream whose tables matter.
Symbolic_string_ three_letters() {
    std::mt19937 engine(20240611);
    std::vector<symbol> letters(3000);
    for (auto& x : letters) x = symbol(static_cast<std::uint32_t>(engine() % 3));
    return Symbolic_string_(letters, 3);
}

TEST(SyncSearch, SearchAfterANormListsEachOccurrenceOnce) {
    Symbolic_string_ fresh = three_letters();
    fresh.getSync(0.05, 200);
    Symbolic_string_ used = three_letters();
    used.get_norm(3u);
    used.getSync(0.05, 200);
    used.getSync(0.05, 200);  // an earlier search fills the tables too
    EXPECT_EQ(used.Sync, fresh.Sync);
    EXPECT_EQ(used.Phi, fresh.Phi);
    EXPECT_EQ(used.Datapin, fresh.Datapin);
}

TEST(EntropyRate, NormThenSearchThenEntropyAgreesWithAFreshStream) {
    Symbolic_string_ fresh = three_letters();
    fresh.getSync(0.05, 200);
    const double expected = fresh.entropy();
    const double expected_merged = fresh.entropy(200, 0.05, 0);
    for (int reflected = 0; reflected < 2; ++reflected) {
        Symbolic_string_ s = three_letters();
        reflected ? s.get_reflected_norm(2u) : s.get_norm(3u);
        s.getSync(0.05, 200);
        EXPECT_EQ(s.entropy(), expected);
        EXPECT_EQ(s.entropy(200, 0.05, 0), expected_merged);
    }
}

TEST(EntropyRate, ReflectedNormBeforeTheRateDoesNotChangeIt) {
    // The merged counts of a reflected norm are no derivatives; the rates recount.
    Symbolic_string_ fresh = three_letters();
    fresh.getSync();
    const double expected = fresh.entropy();
    Symbolic_string_ s = three_letters();
    s.getSync();
    s.get_reflected_norm(2u);
    EXPECT_EQ(s.entropy(), expected);
    s.get_reflected_norm(2u);
    Symbolic_string_ other = three_letters();
    other.Sync = s.Sync;
    EXPECT_EQ(s.entropy(100, 0.05, 3), other.entropy(100, 0.05, 3));
}

// ---- entropy from the synchronising word ----

TEST(EntropyRate, AlternatingStreamHasRateZero) {
    Symbolic_string_ s = stream(kAlternating, 2);
    EXPECT_EQ(s.entropy(), 0.0);
    EXPECT_EQ(s.Sync, word({0}));
}

TEST(EntropyRate, EmptyAlphabetHasRateZero) {
    Symbolic_string_ s = stream({3, 1, 3}, 0);
    EXPECT_EQ(s.entropy(), 0.0);
    EXPECT_EQ(s.entropy(100, 0.1, 0), 0.0);
}

// ---- entropy over merged extensions ----

// Stream 0 0 0 0 1 from the empty word: () is followed by {0: 4, 1: 1}, (0) by {3, 1},
// (0, 0) by {2, 1}, (0, 0, 0) by {1, 1}, (0, 0, 0, 0) by {0, 1}; the other words that
// occur have no letter after them, and their extensions cannot be computed.
class MergedExtensions : public ::testing::Test {
protected:
    Symbolic_string_ s = stream({0, 0, 0, 0, 1}, 2);
    static double h(std::uint32_t zeros, std::uint32_t ones) {
        return dist_entropy(mk_stochastic({{symbol(0), zeros}, {symbol(1), ones}}));
    }
};

TEST_F(MergedExtensions, MinimumCountSkipsRareWords) {
    // Counts above 2: (), (0), (0, 0); above 3: (), (0).
    EXPECT_NEAR(s.entropy(100, 0.0, 2), (5 * h(4, 1) + 4 * h(3, 1) + 3 * h(2, 1)) / 12, 1e-12);
    EXPECT_NEAR(s.entropy(100, 0.0, 3), (5 * h(4, 1) + 4 * h(3, 1)) / 9, 1e-12);
    EXPECT_EQ(s.entropy(100, 0.0, 5), 0.0);
}

TEST_F(MergedExtensions, BudgetExaminesTwoMoreWords) {
    EXPECT_NEAR(s.entropy(0, 0.0, -1), (5 * h(4, 1) + 4 * h(3, 1)) / 9, 1e-12);
}

TEST_F(MergedExtensions, DistributionsWithinTheToleranceShareTheFirstKey) {
    // (0.75, 0.25) lies within 0.2 of (0.8, 0.2) and joins it; (2/3, 1/3) lies 0.27 from
    // it and keeps its own key.
    EXPECT_NEAR(s.entropy(100, 0.2, 2), (9 * h(4, 1) + 3 * h(2, 1)) / 12, 1e-12);
}

// The walk transcribed word by word: every word Sync·e for e in successor order,
// computed from its prefix where possible, with the pruning between lengths.
double word_by_word(Symbolic_string_ s, const word_t& sync, unsigned budget, double tolerance,
                    int min_count) {
    s.Sync = sync;  // a copy carries only the letters
    const std::uint32_t k = s.alphabet_size;
    std::map<std::vector<double>, double, eps_compare_> merged{eps_compare_(tolerance)};
    double total = 0.0;
    s.gen_Phi(s.Sync);
    word_t e;
    for (std::uint64_t i = 0;; ++i) {
        word_t u = s.Sync;
        u.insert(u.end(), e.begin(), e.end());
        if (s.gen_Phi_FAST(u)) {
            double t = 0.0;
            for (std::uint32_t x = 0; x < k; ++x) t += s.Phi[u][symbol(x)];
            if (t > min_count) {
                std::vector<double> p = mk_stochastic(s.Phi[u]);
                auto found = merged.find(p);
                if (found != merged.end()) {
                    found->second += t;
                } else {
                    merged.emplace(p, t);
                }
                total += t;
            }
        }
        const std::size_t m = u.size();
        s.inc(e);
        if (s.Sync.size() + e.size() > m && m > 1) {
            s.Phi_clean(static_cast<std::uint32_t>(m - 1));
            s.Datapin_clean(static_cast<std::uint32_t>(m - 1));
        }
        if (budget < i) break;
    }
    double sum = 0.0;
    for (const auto& [p, weight] : merged) {
        double nats = 0.0;
        for (std::uint32_t j = 0; j < k && j < p.size(); ++j)
            if (p[j] > 0.0) nats -= p[j] * std::log(p[j]);
        sum += (total > 0.0 ? weight / total : weight) * nats;
    }
    return sum / std::log(2.0);
}

TEST(EntropyRate, MergedExtensionsAgreeWithTheWordByWordWalk) {
    struct Case {
        std::vector<std::uint32_t> sync;
        unsigned budget;
        double tolerance;
        int min_count;
    };
    const std::vector<Case> cases = {
        {{}, 0, 0.05, 0},           {{}, 5, 0.05, 0},      {{}, 120, 0.05, 2},
        {{1}, 400, 0.1, 1},         {{0, 2}, 900, 0.0, 0}, {{2, 2}, 1500, 0.3, -1},
        {{1, 0, 1}, 3000, 0.02, 4},
    };
    std::mt19937 engine(20240612);  // any seed; 400 letters over 3
    std::vector<symbol> letters(400);
    for (auto& x : letters) x = symbol(static_cast<std::uint32_t>(engine() % 3));
    for (const Case& c : cases) {
        Symbolic_string_ s(letters, 3);
        s.Sync = word(c.sync);
        const double expected = word_by_word(s, s.Sync, c.budget, c.tolerance, c.min_count);
        EXPECT_EQ(s.entropy(c.budget, c.tolerance, c.min_count), expected) << "budget " << c.budget;
    }
}

TEST(EntropyRate, LargestBudgetEnds) {
    // Words of a 14-letter stream stop occurring by length 14, well inside 10^5 words.
    Symbolic_string_ s = stream({0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1}, 2);
    const double expected = s.entropy(100000, 0.01, 0);
    EXPECT_EQ(s.entropy(std::numeric_limits<unsigned>::max(), 0.01, 0), expected);
}

// ---- rate of a known process ----

// A symmetric two-state chain flipping with probability 0.1 has the rate H(0.1) ≈ 0.469
// bits, and every history is followed by one of two distributions of that entropy. Over
// 10^5 letters (fixed seed) the estimated distributions are within about 0.005 of the
// true ones, so both rates fall within 0.01 of the true rate.
TEST(EntropyRate, SymmetricTwoStateChainRate) {
    const double rate = binary_entropy(0.1);
    Symbolic_string_ s = two_state_chain(100000, 0.1, 0.1, 20240611);
    EXPECT_NEAR(s.entropy(), rate, 0.01) << "from the synchronising word";
    EXPECT_EQ(s.Sync, word({0}));
    EXPECT_NEAR(s.entropy(1000, 0.05, 10), rate, 0.01) << "over merged extensions";
}

// With P(1 | 0) = 0.1 and P(0 | 1) = 0.3 the stationary distribution is (0.75, 0.25) and
// the rate 0.75 H(0.1) + 0.25 H(0.3) ≈ 0.572 bits. The estimate from (0) and its nine
// successors weights each word by its frequency, which for this chain tends to
// Σ P(w) H(next | last letter of w) / Σ P(w) ≈ 0.562: close to the rate, and within
// sampling error (about 0.003 at 10^5 letters) of that limit.
TEST(EntropyRate, TwoStateChainRateFromTheSynchronisingWord) {
    const double up = 0.1, down = 0.3;
    const double pi[2] = {0.75, 0.25};
    const double next[2][2] = {{1 - up, up}, {down, 1 - down}};
    const double h[2] = {binary_entropy(up), binary_entropy(down)};
    Symbolic_string_ s = two_state_chain(100000, up, down, 20240611);
    const double estimate = s.entropy();
    ASSERT_EQ(s.Sync, word({0}));
    double weighted = 0.0, total = 0.0;
    word_t w = s.Sync;
    for (int i = 0; i < 10; ++i, s.inc(w)) {
        double p = pi[w[0].value];
        for (std::size_t j = 1; j < w.size(); ++j) p *= next[w[j - 1].value][w[j].value];
        weighted += p * h[w.back().value];
        total += p;
    }
    EXPECT_NEAR(estimate, weighted / total, 0.003);
    EXPECT_NEAR(estimate, pi[0] * h[0] + pi[1] * h[1], 0.02);
}

}  // namespace
