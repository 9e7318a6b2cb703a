// Word statistics of a stream: successor order, derivative counts and occurrence lists
// (checked against a direct count), the prefix-only extension, pruning and rotation.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "foundation/symbolic_string.h"

namespace {

word_t word(const std::vector<std::uint32_t>& values) {
    return word_t(values.begin(), values.end());
}

letter_counts counts(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
    letter_counts c;
    for (const auto& e : entries) c[symbol(e.first)] = e.second;
    return c;
}

Symbolic_string_ stream(const std::vector<std::uint32_t>& values, std::uint32_t k) {
    return Symbolic_string_(word(values), k);
}

TEST(Inc, SuccessorOrder) {
    struct Case {
        std::uint32_t k;
        std::vector<std::uint32_t> from, to;
    };
    const std::vector<Case> cases = {
        {2, {}, {0}},        {2, {0}, {1}},        {2, {1}, {0, 0}},
        {2, {1, 1}, {0, 0, 0}}, {3, {0, 2}, {1, 0}}, {3, {2, 1}, {2, 2}},
        {2, {5}, {0, 0}},     // a letter at or above k carries like k − 1
        {0, {7}, {8}},        // with k = 0 every letter below 2^32 − 1 increases
    };
    for (const Case& c : cases) {
        const Symbolic_string_ s(word_t{}, c.k);
        word_t w = word(c.from);
        EXPECT_EQ(&s.inc(w), &w);
        EXPECT_EQ(w, word(c.to)) << "k = " << c.k;
    }
}

TEST(Inc, EnumerationOfOneLengthEndsOneLonger) {
    const Symbolic_string_ s(word_t{}, 3);
    std::vector<word_t> seen;
    for (word_t w(2, symbol(0)); w.size() == 2; s.inc(w)) seen.push_back(w);
    ASSERT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen[1], word({0, 1}));
    EXPECT_EQ(seen[3], word({1, 0}));
    EXPECT_EQ(seen[8], word({2, 2}));
}

TEST(GenPhi, AlternatingStream) {
    Symbolic_string_ s = stream({0, 1, 0, 1, 0, 1}, 2);
    s.gen_Phi(word({0}));
    s.gen_Phi(word({1}));
    EXPECT_EQ(s.Phi[{}], counts({{0, 3}, {1, 3}}));
    EXPECT_EQ(s.Phi[word({0})], counts({{0, 0}, {1, 3}}));
    EXPECT_EQ(s.Phi[word({1})], counts({{0, 2}, {1, 0}}));  // the last 1 has no successor
    EXPECT_EQ(s.Datapin[word({1})][symbol(0)], (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(s.Datapin[{}][symbol(1)], (std::vector<std::uint32_t>{1, 3, 5}));
}

// Every word up to length 3 of a random stream against a direct count of its occurrences.
TEST(GenPhi, MatchesDirectCount) {
    std::mt19937 gen(20240611);  // fixed seed: any stream works, this one is reproducible
    std::uniform_int_distribution<std::uint32_t> letter(0, 2);
    std::vector<std::uint32_t> values(200);
    for (auto& v : values) v = letter(gen);
    Symbolic_string_ s = stream(values, 3);
    const std::size_t n = values.size();
    for (std::size_t L = 0; L <= 3; ++L) {
        for (word_t w(L, symbol(0)); w.size() == L; s.inc(w)) {
            s.gen_Phi(w);
            letter_counts expected = counts({{0, 0}, {1, 0}, {2, 0}});
            std::map<symbol, std::vector<std::uint32_t>> where;
            for (std::size_t p = 0; p + L < n; ++p) {
                if (std::equal(w.begin(), w.end(), values.begin() + p)) {
                    ++expected[symbol(values[p + L])];
                    where[symbol(values[p + L])].push_back(static_cast<std::uint32_t>(p));
                }
            }
            EXPECT_EQ(s.Phi[w], expected) << "word length " << L;
            if (!where.empty()) {
                EXPECT_EQ(s.Datapin[w], where) << "word length " << L;
            }
        }
    }
}

TEST(GenPhi, AbsentLetterGivesZeroCounts) {
    Symbolic_string_ s = stream({0, 1, 1, 0}, 3);
    s.gen_Phi(word({2, 2}));
    EXPECT_EQ(s.Phi[word({2})], counts({{0, 0}, {1, 0}}));
    EXPECT_EQ(s.Phi[word({2, 2})], counts({{0, 0}, {1, 0}}));
}

TEST(GenPhi, EmptyStreamLeavesEmptyEntries) {
    Symbolic_string_ s = stream({}, 2);
    s.gen_Phi(word({0, 1}));
    EXPECT_TRUE(s.Phi[{}].empty());
    EXPECT_TRUE(s.Phi[word({0, 1})].empty());
    EXPECT_TRUE(s.gen_Phi_FAST(word_t{}));
}

// The searches clear Phi but keep Datapin; recomputing must list each occurrence once,
// or every longer word would count its occurrences twice.
TEST(GenPhi, RecomputingAfterClearedCountsDoesNotDuplicate) {
    Symbolic_string_ s = stream({0, 1, 1, 0, 1}, 2);
    s.gen_Phi(word({0, 1}));
    const Phi_table before = s.Phi;
    const Datapin_table pins = s.Datapin;
    s.Phi.clear();
    s.gen_Phi(word({0, 1}));
    EXPECT_EQ(s.Phi, before);
    EXPECT_EQ(s.Datapin, pins);
}

TEST(GenPhi, LettersAtOrAboveAlphabetAreCounted) {
    Symbolic_string_ s = stream({0, 4000000000u, 0, 1}, 2);
    s.gen_Phi(word({0}));
    EXPECT_EQ(s.Phi[{}], counts({{0, 2}, {1, 1}, {4000000000u, 1}}));
    EXPECT_EQ(s.Phi[word({0})], counts({{0, 0}, {1, 1}, {4000000000u, 1}}));
    EXPECT_EQ(s.Datapin[word({0})][symbol(4000000000u)], (std::vector<std::uint32_t>{0}));
}

TEST(GenPhiFast, NeedsComputedPrefixAndOccurrences) {
    Symbolic_string_ s = stream({0, 1, 0, 1, 0, 1}, 2);
    EXPECT_FALSE(s.gen_Phi_FAST(word({0, 1})));  // Phi[(0)] not computed
    EXPECT_TRUE(s.Phi.count(word({0, 1})));       // the lookup left an empty entry
    EXPECT_TRUE(s.Phi[word({0, 1})].empty());

    EXPECT_TRUE(s.gen_Phi_FAST(word_t{}));
    EXPECT_TRUE(s.gen_Phi_FAST(word({0})));
    EXPECT_EQ(s.Phi[word({0})], counts({{0, 0}, {1, 3}}));
    EXPECT_FALSE(s.gen_Phi_FAST(word({0, 0})));  // (0) is never followed by 0
    EXPECT_TRUE(s.gen_Phi_FAST(word({0, 1})));
    EXPECT_EQ(s.Phi[word({0, 1})], counts({{0, 2}, {1, 0}}));
}

// A pruned occurrence list with the prefix's counts kept yields zero counts only.
TEST(GenPhi, PrunedOccurrencesGiveZeroCounts) {
    Symbolic_string_ s = stream({0, 1, 0, 1}, 2);
    s.gen_Phi(word({0}));
    s.Datapin.clear();
    s.gen_Phi(word({0, 1}));
    EXPECT_EQ(s.Phi[word({0, 1})], counts({{0, 0}, {1, 0}}));
}

TEST(Clean, ErasesOnlyTheLeadingShortRun) {
    struct Case {
        std::vector<word_t> keys;
        std::uint32_t L;
        std::vector<word_t> kept;
    };
    const std::vector<Case> cases = {
        {{{}, word({0}), word({0, 0}), word({1})}, 1, {word({0, 0}), word({1})}},
        {{{}, word({0}), word({1})}, 1, {{}, word({0}), word({1})}},  // no longer key
        {{word({0, 0}), word({1})}, 1, {word({0, 0}), word({1})}},    // starts long
        {{}, 1, {}},
    };
    for (const Case& c : cases) {
        Symbolic_string_ s = stream({}, 2);
        for (const word_t& key : c.keys) {
            s.Phi[key];
            s.Datapin[key];
        }
        s.Phi_clean(c.L);
        s.Datapin_clean(c.L);
        std::vector<word_t> phi_keys, pin_keys;
        for (const auto& e : s.Phi) phi_keys.push_back(e.first);
        for (const auto& e : s.Datapin) pin_keys.push_back(e.first);
        EXPECT_EQ(phi_keys, c.kept);
        EXPECT_EQ(pin_keys, c.kept);
    }
}

TEST(Reflect, RotatesLetters) {
    EXPECT_EQ(reflect(word({0, 1, 2}), 3), word({1, 2, 0}));
    EXPECT_EQ(reflect(word_t{}, 3), word_t{});
    EXPECT_EQ(reflect(word({1, 5}), 2), word({0, 6}));  // letters ≥ k only increase
    EXPECT_EQ(reflect(word({0, 0}), 1), word({0, 0}));
}

}  // namespace
