// Deviation norms of a stream: the worked examples, the tables the depth and reflected
// norms leave behind, the single-precision probabilities they carry, the choices for
// empty alphabets, letters at or above the alphabet size and very deep levels, and the
// fresh norms from flat word counts, bit for bit against the map-based reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/random_source.h"
#include "foundation/symbolic_string.h"
#include "tests/foundation/deviation_norms_reference.h"

namespace {

word_t word(const std::vector<std::uint32_t>& values) {
    return word_t(values.begin(), values.end());
}

Symbolic_string_ stream(const std::vector<std::uint32_t>& values, std::uint32_t k) {
    return Symbolic_string_(word(values), k);
}

letter_counts counts(const std::vector<std::uint32_t>& by_letter) {
    letter_counts c;
    for (std::uint32_t s = 0; s < by_letter.size(); ++s) c[symbol(s)] = by_letter[s];
    return c;
}

const std::vector<std::uint32_t> kAlternating = {0, 1, 0, 1, 0, 1};

// 40 letters over 3 (drawn once with a fixed seed); the expected values below come from
// an independent step-by-step model of the three table norms in double precision with
// single-precision probabilities.
const std::vector<std::uint32_t> kThreeLetters = {1, 0, 1, 2, 0, 0, 2, 0, 1, 2, 0, 2, 0, 0,
                                                  0, 1, 1, 0, 0, 0, 2, 1, 0, 2, 0, 0, 2, 2,
                                                  2, 0, 2, 2, 1, 0, 0, 0, 2, 0, 1, 1};

TEST(HistogramNorm, Examples) {
    Symbolic_string_ s = stream({0, 0, 0, 1}, 2);
    s.get_norm();
    EXPECT_DOUBLE_EQ(s.norm, std::sqrt(0.125));
    s = stream(kAlternating, 2);
    s.get_norm();
    EXPECT_EQ(s.norm, 0.0);
    s = stream({}, 2);
    s.get_norm();
    EXPECT_EQ(s.norm, 10.0);
}

TEST(DepthNorm, AlternatingStream) {
    Symbolic_string_ s = stream(kAlternating, 2);
    s.get_norm(1u);
    EXPECT_DOUBLE_EQ(s.norm, 0.125);
    EXPECT_EQ(s.Phi.size(), 3u);
    Symbolic_string_ flat = stream(kAlternating, 2);
    flat.get_norm(0u);
    EXPECT_EQ(flat.norm, 0.0);
}

TEST(DepthNorm, MissingLetterCountsAsZero) {
    // p = (1) for the empty word; p_1 reads 0, so h = 0.5.
    Symbolic_string_ s = stream({0, 0, 0}, 2);
    s.get_norm(0u);
    EXPECT_DOUBLE_EQ(s.norm, 0.25);
}

TEST(DepthNorm, EmptyStreamIsFlat) {
    Symbolic_string_ s = stream({}, 2);
    s.get_norm(2u);
    EXPECT_EQ(s.norm, 0.0);
}

TEST(DepthNorm, SumsEveryEntryPresent) {
    // Entries left by a deeper call stay in the sum of a shallower one.
    Symbolic_string_ deep = stream(kThreeLetters, 3);
    deep.get_norm(2u);
    EXPECT_DOUBLE_EQ(deep.norm, 0.15943975106842398);
    deep.get_norm(1u);
    EXPECT_DOUBLE_EQ(deep.norm, 0.15943975106842398);
}

TEST(ReflectedNorm, AlternatingStream) {
    Symbolic_string_ s = stream(kAlternating, 2);
    s.get_reflected_norm(1u);
    // The merged counts go to v and to (0, 0); the rotations of (0, 0) enter too.
    const Phi_table expected = {{word({}), counts({6, 6})},
                                {word({0}), counts({2, 3})},
                                {word({0, 0}), counts({4, 3})},
                                {word({1}), counts({4, 3})},
                                {word({1, 1}), counts({4, 3})}};
    EXPECT_EQ(s.Phi, expected);
    // The quotients are single precision: (2/5, 3/5) and (4/7, 3/7) as float.
    auto h = [](float a, float b) {
        const float r = 1.0f / (a + b);
        return std::max(std::fabs(0.5 - static_cast<double>(a * r)),
                        std::fabs(0.5 - static_cast<double>(b * r)));
    };
    EXPECT_EQ(s.norm, (h(2, 3) / 4 + h(4, 3) / 16 + h(4, 3) / 4 + h(4, 3) / 16) * 1 / 2);
    EXPECT_NEAR(s.norm, 0.0258929, 5e-8);

    Symbolic_string_ flat = stream(kAlternating, 2);
    flat.get_reflected_norm(0u);
    EXPECT_EQ(flat.norm, 0.0);
}

TEST(ReflectedNorm, MergePassOrderOverThreeLetters) {
    Symbolic_string_ s = stream(kThreeLetters, 3);
    s.get_reflected_norm(1u);
    // (1, 1) is inserted zero-filled while (0, 0) is visited and then merged with (2, 2),
    // itself fresh; (2) merges with the already merged (0).
    const Phi_table expected = {
        {word({}), counts({38, 18, 24})},    {word({0}), counts({12, 6, 9})},
        {word({0, 0}), counts({19, 8, 12})}, {word({1}), counts({11, 4, 5})},
        {word({1, 1}), counts({0, 0, 0})},   {word({2}), counts({19, 8, 12})},
        {word({2, 2}), counts({19, 8, 12})}};
    EXPECT_EQ(s.Phi, expected);

    Symbolic_string_ deeper = stream(kThreeLetters, 3);
    deeper.get_reflected_norm(2u);
    EXPECT_EQ(deeper.Phi.size(), 16u);
    EXPECT_DOUBLE_EQ(deeper.norm, 0.14436423762862852);
}

TEST(ReflectedNorm, EmptyStreamCountsZeros) {
    // Every entry gets zero counts for both letters, so each h is 1/2.
    Symbolic_string_ s = stream({}, 2);
    s.get_reflected_norm(1u);
    EXPECT_DOUBLE_EQ(s.norm, 0.40625);
    EXPECT_EQ(s.Phi.size(), 5u);
}

TEST(ReflectedNorm, EarlierWordWithLetterAboveAlphabetEndsThePass) {
    // (2) comes from an earlier lookup; its rotation (3) would rotate on to (4), (5), …
    // forever, so it is read as zeros without entering the table. (2) still merges
    // into itself and into z = (0, 0).
    Symbolic_string_ s = stream(kAlternating, 2);
    s.gen_Phi(word({2}));
    s.get_reflected_norm(1u);
    const Phi_table expected = {{word({}), counts({6, 6})},     {word({0}), counts({2, 3})},
                                {word({0, 0}), counts({0, 0})}, {word({1}), counts({4, 3})},
                                {word({1, 1}), counts({4, 3})}, {word({2}), counts({0, 0})}};
    EXPECT_EQ(s.Phi, expected);
    const double h0 = std::fabs(0.5 - static_cast<double>(3.0f * (1.0f / 5.0f)));
    const double h1 = std::fabs(0.5 - static_cast<double>(4.0f * (1.0f / 7.0f)));
    EXPECT_DOUBLE_EQ(s.norm, (h0 / 4 + 0.5 / 16 + h1 / 4 + h1 / 16 + 0.5 / 4) / 2);
}

TEST(LevelNorm, Examples) {
    Symbolic_string_ s = stream(kAlternating, 2);
    s.get_norm_new(1u);
    EXPECT_DOUBLE_EQ(s.norm, 0.125);
    s.get_norm_new(0u);
    EXPECT_EQ(s.norm, 0.0);
    EXPECT_TRUE(s.Phi.empty());  // no word table

    Symbolic_string_ empty = stream({}, 2);
    empty.get_norm_new(3u);
    EXPECT_EQ(empty.norm, 0.0);
}

TEST(LevelNorm, AgreesWithDepthNormUpToPrecision) {
    // Every word of length ≤ 2 occurs, so only the probabilities' precision differs.
    Symbolic_string_ s = stream(kThreeLetters, 3);
    s.get_norm_new(2u);
    EXPECT_DOUBLE_EQ(s.norm, 0.1594397516424807);
    EXPECT_NEAR(s.norm, 0.15943975106842398, 1e-8);
}

TEST(LevelNorm, DeepLevelsKeepWordsApart) {
    // 2^41 exceeds 32 bits: words stay in separate groups, and levels beyond the
    // stream's length add nothing (the call ends although the depth is huge).
    const std::vector<std::uint32_t> values = {
        1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1,
        0, 0, 1, 1, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1};
    Symbolic_string_ s = stream(values, 2);
    s.get_norm_new(40u);
    EXPECT_DOUBLE_EQ(s.norm, 0.09492738748949077);
    s.get_norm_new(std::numeric_limits<std::uint32_t>::max());
    EXPECT_DOUBLE_EQ(s.norm, 0.09492738748949077);
}

// With no alphabet there is no flat noise: every norm gives 10.0, ends, computes nothing.
TEST(Norms, EmptyAlphabetGivesTen) {
    Symbolic_string_ s = stream({0, 1, 1}, 0);
    s.get_norm();
    EXPECT_EQ(s.norm, 10.0);
    for (std::uint32_t depth : {0u, 3u}) {
        s.norm = 0.0;
        s.get_norm(depth);
        EXPECT_EQ(s.norm, 10.0);
        s.norm = 0.0;
        s.get_reflected_norm(depth);
        EXPECT_EQ(s.norm, 10.0);
        s.norm = 0.0;
        s.get_norm_new(depth);
        EXPECT_EQ(s.norm, 10.0);
    }
    EXPECT_TRUE(s.Phi.empty());
}

// A letter at or above k counts in the totals but has no term and starts no word; its
// value plays no part, so a huge letter builds no table up to it.
TEST(Norms, LettersAtOrAboveAlphabet) {
    for (std::uint32_t big : {2u, 4000000000u}) {
        Symbolic_string_ s = stream({0, big, 1, 0}, 2);
        s.get_norm(1u);
        EXPECT_DOUBLE_EQ(s.norm, 0.25) << "letter " << big;
        s = stream({0, big, 1, 0}, 2);
        s.get_reflected_norm(1u);
        EXPECT_DOUBLE_EQ(s.norm, 0.2395833432674408) << "letter " << big;
        s.get_norm_new(1u);
        EXPECT_DOUBLE_EQ(s.norm, 0.25) << "letter " << big;
        s.get_norm();
        EXPECT_DOUBLE_EQ(s.norm, 0.25) << "letter " << big;  // counts (2, 1) of 4 letters
    }
}

// ---- fresh norms: flat word counts against the map-based reference ----

std::uint64_t bits(double x) {
    std::uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Both fresh norms of `s` must carry the very bits of the reference on a fresh copy; with
// `members`, so must the members on a fresh copy, leaving the reference's tables.
void expect_matches_reference(const Symbolic_string_& s, std::uint32_t depth,
                              const std::string& label, bool members = false) {
    Symbolic_string_ depth_copy(s);
    Symbolic_string_ reflected_copy(s);
    reference::get_norm(depth_copy, depth);
    reference::get_reflected_norm(reflected_copy, depth);
    const std::string where = label + ", depth " + std::to_string(depth);
    EXPECT_EQ(bits(s.fresh_norm(depth)), bits(depth_copy.norm))
        << where << ": depth norm " << s.fresh_norm(depth) << ", reference " << depth_copy.norm;
    EXPECT_EQ(bits(s.fresh_reflected_norm(depth)), bits(reflected_copy.norm))
        << where << ": reflected norm " << s.fresh_reflected_norm(depth) << ", reference "
        << reflected_copy.norm;
    if (!members) return;
    Symbolic_string_ member(s);
    member.get_norm(depth);
    EXPECT_EQ(bits(member.norm), bits(depth_copy.norm)) << where;
    EXPECT_EQ(member.Phi, depth_copy.Phi) << where;
    EXPECT_EQ(member.Datapin, depth_copy.Datapin) << where;
    member = Symbolic_string_(s);
    member.get_reflected_norm(depth);
    EXPECT_EQ(bits(member.norm), bits(reflected_copy.norm)) << where;
    EXPECT_EQ(member.Phi, reflected_copy.Phi) << where;
    EXPECT_EQ(member.Datapin, reflected_copy.Datapin) << where;
}

TEST(FreshNorms, WorkedExamples) {
    const Symbolic_string_ s = stream(kAlternating, 2);
    EXPECT_EQ(s.fresh_norm(1u), 0.125);
    EXPECT_EQ(s.fresh_reflected_norm(1u), 0.025892864912748337);
    EXPECT_EQ(s.fresh_norm(0u), 0.0);
    EXPECT_EQ(s.fresh_reflected_norm(0u), 0.0);
    EXPECT_EQ(stream({}, 2).fresh_norm(2u), 0.0);
    EXPECT_EQ(stream({}, 2).fresh_reflected_norm(1u), 0.40625);
    EXPECT_DOUBLE_EQ(stream(kThreeLetters, 3).fresh_norm(2u), 0.15943975106842398);
    EXPECT_DOUBLE_EQ(stream(kThreeLetters, 3).fresh_reflected_norm(2u), 0.14436423762862852);
    EXPECT_TRUE(s.Phi.empty());  // nothing is memoised
}

TEST(FreshNorms, EmptyAlphabetGivesTen) {
    const Symbolic_string_ s = stream({0, 1, 1}, 0);
    EXPECT_EQ(s.fresh_norm(3u), 10.0);
    EXPECT_EQ(s.fresh_reflected_norm(3u), 10.0);
}

// Hand-picked edges: empty and one-letter streams, streams shorter than the words,
// a single letter (every word but one never occurs), missing letters, letters at or
// above k (small and huge), a stream of nothing but such letters, and k = 1.
TEST(FreshNorms, EdgeCasesMatchReference) {
    struct Case {
        std::vector<std::uint32_t> values;
        std::uint32_t k;
    };
    const std::vector<Case> cases = {
        {{}, 1},
        {{}, 2},
        {{}, 3},
        {{0}, 2},
        {{1}, 3},
        {kAlternating, 2},
        {{0, 0, 0}, 2},
        {{1, 0, 1}, 3},
        {{2, 2, 0, 2}, 3},
        {{0, 2, 1, 0}, 2},
        {{0, 4000000000u, 1, 0, 7, 7, 1}, 2},
        {{5, 5, 5}, 2},
        {{0, 0, 0, 0, 0}, 1},
        {{0, 1, 0, 0, 3, 0}, 1},
        {kThreeLetters, 3},
        {kThreeLetters, 2},  // the letter 2 lies at k
        {kThreeLetters, 5},  // letters 3 and 4 never occur
    };
    for (const Case& c : cases) {
        const Symbolic_string_ s = stream(c.values, c.k);
        const std::string label =
            "k " + std::to_string(c.k) + ", " + std::to_string(c.values.size()) + " letters";
        for (std::uint32_t depth = 0; depth <= 6; ++depth) {
            // The reference's cost grows as k^depth: k = 5 stops at depth 4.
            if (c.k == 5 && depth > 4) continue;
            expect_matches_reference(s, depth, label, true);
        }
    }
}

// Letters drawn from a named seed: uniform; skewed (weights 1, 1/2, 1/4, …, so deep words
// are rare or absent); sticky (the last letter repeats with probability 0.9, long runs);
// one letter never drawn; and 5% letters at or above k.
enum class draw { uniform, skewed, sticky, missing_letter, beyond_alphabet };

std::vector<std::uint32_t> draw_letters(draw kind, std::uint32_t k, std::size_t n,
                                        std::mt19937& gen) {
    std::vector<double> weights(k, 1.0);
    if (kind == draw::skewed) {
        for (std::uint32_t s = 1; s < k; ++s) weights[s] = weights[s - 1] / 2;
    }
    if (kind == draw::missing_letter && k > 1) weights[k - 1] = 0.0;
    std::discrete_distribution<std::uint32_t> letter(weights.begin(), weights.end());
    std::bernoulli_distribution repeat(0.9), beyond(0.05);
    std::vector<std::uint32_t> values;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t x = letter(gen);
        if (kind == draw::sticky && !values.empty() && repeat(gen)) x = values.back();
        if (kind == draw::beyond_alphabet && beyond(gen)) x = k + letter(gen);
        values.push_back(x);
    }
    return values;
}

TEST(FreshNorms, RandomStreamsMatchReference) {
    std::mt19937 gen(20261215);  // named seed: the draws below are fixed
    const std::vector<draw> kinds = {draw::uniform, draw::skewed, draw::sticky,
                                     draw::missing_letter, draw::beyond_alphabet};
    for (std::uint32_t k = 1; k <= 5; ++k) {
        for (std::size_t n : {std::size_t{2}, std::size_t{5}, std::size_t{1000}}) {
            for (draw kind : kinds) {
                const Symbolic_string_ s = stream(draw_letters(kind, k, n, gen), k);
                const std::string label = "k " + std::to_string(k) + ", " + std::to_string(n) +
                                          " letters, kind " +
                                          std::to_string(static_cast<int>(kind));
                for (std::uint32_t depth = 1; depth <= 6; ++depth) {
                    // The reference's cost grows as k^depth (and doubles with the members):
                    // up to 4^5 words here (deeper tables below), the members up to 2^6.
                    const double words = std::pow(k, depth);
                    if (words > 1024) continue;
                    expect_matches_reference(s, depth, label, words <= 64);
                }
            }
        }
    }
}

// The deepest tables of the range (the reference enumerates up to 5^6 words).
TEST(FreshNorms, DeepTablesMatchReference) {
    struct Case {
        std::uint32_t k, depth;
        draw kind;
        std::size_t n;
    };
    const std::vector<Case> cases = {
        {4, 5, draw::sticky, 2500},  {4, 6, draw::uniform, 1000}, {4, 6, draw::skewed, 1000},
        {5, 5, draw::uniform, 1000}, {5, 5, draw::skewed, 1000},  {5, 6, draw::uniform, 300},
    };
    std::mt19937 gen(20261219);  // named seed: the draws below are fixed
    for (const Case& c : cases) {
        const Symbolic_string_ s = stream(draw_letters(c.kind, c.k, c.n, gen), c.k);
        expect_matches_reference(s, c.depth, "deep, k " + std::to_string(c.k));
    }
}

// Over one letter every length has one word, so deep tables stay small; the key-order
// walk must not recurse once per level.
TEST(FreshNorms, OneLetterDeepWordsMatchReference) {
    std::vector<std::uint32_t> values(200, 0);
    const Symbolic_string_ plain = stream(values, 1);
    for (std::size_t i = 0; i < values.size(); i += 37) values[i] = 1;  // letters at k
    const Symbolic_string_ broken = stream(values, 1);
    for (std::uint32_t depth : {40u, 300u}) {
        expect_matches_reference(plain, depth, "k 1", true);
        expect_matches_reference(broken, depth, "k 1 with letters at k", true);
    }
}

// Streams as the inference builds them: a thinned stream agreeing with another, which
// skews the letter frequencies (fixed generator seed through the test seam).
TEST(FreshNorms, ThinnedAgreementsMatchReference) {
    const fixed_rng_seed seed(20261216);
    std::mt19937 gen(20261217);
    for (std::uint32_t k : {2u, 3u, 4u}) {
        const Symbolic_string_ a = stream(draw_letters(draw::uniform, k, 4000, gen), k);
        const Symbolic_string_ b = stream(draw_letters(draw::sticky, k, 4000, gen), k);
        const Symbolic_string_ sum = ~a + b;
        for (std::uint32_t depth : {1u, 3u, 5u}) {
            expect_matches_reference(sum, depth, "thinned agreement, k " + std::to_string(k), true);
        }
    }
}

// Repeated calls reuse the thread's counts: a different size in between leaves nothing
// behind that changes a later result.
TEST(FreshNorms, RepeatedCallsOfMixedSizesAgree) {
    std::mt19937 gen(20261218);
    const Symbolic_string_ big = stream(draw_letters(draw::uniform, 4, 3000, gen), 4);
    const Symbolic_string_ small = stream(draw_letters(draw::skewed, 2, 300, gen), 2);
    const double first = small.fresh_reflected_norm(5u);
    const double first_depth = small.fresh_norm(5u);
    big.fresh_reflected_norm(5u);
    big.fresh_norm(2u);
    EXPECT_EQ(bits(small.fresh_reflected_norm(5u)), bits(first));
    EXPECT_EQ(bits(small.fresh_norm(5u)), bits(first_depth));
}

// Word tables too large for the flat counts (2100^2 counts of length-1 words) take the
// map-based path of a fresh copy.
TEST(FreshNorms, LargeTablesFallBackToMaps) {
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = 0; i < 40; ++i) values.push_back((i * 7919u) % 2100u);
    const Symbolic_string_ s = stream(values, 2100);
    Symbolic_string_ copy(s);
    reference::get_norm(copy, 1u);
    EXPECT_EQ(bits(s.fresh_norm(1u)), bits(copy.norm));
}

}  // namespace
