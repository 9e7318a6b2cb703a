// Deviation norms of a stream: the worked examples, the tables the depth and reflected
// norms leave behind, the single-precision probabilities they carry, and the choices for
// empty alphabets, letters at or above the alphabet size and very deep levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/symbolic_string.h"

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
    const Phi_table expected = {{word({}), counts({6, 6})},     {word({0}), counts({2, 3})},
                                {word({0, 0}), counts({4, 3})}, {word({1}), counts({4, 3})},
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
        {word({}), counts({38, 18, 24})},      {word({0}), counts({12, 6, 9})},
        {word({0, 0}), counts({19, 8, 12})},   {word({1}), counts({11, 4, 5})},
        {word({1, 1}), counts({0, 0, 0})},     {word({2}), counts({19, 8, 12})},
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
    const Phi_table expected = {
        {word({}), counts({6, 6})},  {word({0}), counts({2, 3})}, {word({0, 0}), counts({0, 0})},
        {word({1}), counts({4, 3})}, {word({1, 1}), counts({4, 3})}, {word({2}), counts({0, 0})}};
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

}  // namespace
