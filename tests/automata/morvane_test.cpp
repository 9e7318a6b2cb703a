// Inference base: successor order, memoised derivatives, synchronising word,
// colouring and printers.
#include "automata/morvane.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using word = std::vector<symbol>;

word w(std::initializer_list<unsigned> letters) {
    word out;
    for (unsigned l : letters) out.push_back(symbol(l));
    return out;
}

// An inference base over `letters` with the synchronising-word parameters set.
morvane base_over(const word& letters, std::uint32_t k, std::uint32_t tries = 4,
                  double threshold = 0.001) {
    morvane m;
    m.seq = letters;
    m.alphabet_size = k;
    m.SYN_PREF_LENGTH_ = tries;
    m.MIN_DEV_SYNC_SEARCH_ = threshold;
    return m;
}

word alternating(std::size_t n) {
    word out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(symbol(i % 2));
    return out;
}

TEST(MorvaneInc, EnumeratesShortestFirstThenLexicographic) {
    morvane m = base_over({}, 2);
    const std::vector<word> expected = {w({0}),    w({1}),    w({0, 0}),   w({0, 1}),
                                        w({1, 0}), w({1, 1}), w({0, 0, 0})};
    word x;
    for (const word& e : expected) EXPECT_EQ(m.inc(x), e);
}

TEST(MorvaneInc, SingleLetterAlphabetGrowsZeros) {
    morvane m = base_over({}, 1);
    word x;
    m.inc(x);
    m.inc(x);
    EXPECT_EQ(m.inc(x), w({0, 0, 0}));
}

TEST(MorvaneGetPhi, CountsFollowersAndFilesOccurrences) {
    morvane m = base_over(w({0, 1, 0, 1, 0, 1}), 2);
    m.getPhi(w({0}));
    m.getPhi(w({1}));
    EXPECT_EQ(m.Phi[w({})], (letter_counts{{0, 3}, {1, 3}}));
    EXPECT_EQ(m.Phi[w({0})], (letter_counts{{0, 0}, {1, 3}}));
    // The last 1 has no successor.
    EXPECT_EQ(m.Phi[w({1})], (letter_counts{{0, 2}, {1, 0}}));
    EXPECT_EQ(m.Datapin[w({1})][0], (std::vector<std::uint32_t>{1, 3}));
}

TEST(MorvaneGetPhi, SecondCallChangesNothing) {
    morvane m = base_over(w({0, 1, 1, 0, 1}), 2);
    m.getPhi(w({1, 1}));
    const Phi_table phi = m.Phi;
    const Datapin_table pins = m.Datapin;
    m.getPhi(w({1, 1}));
    EXPECT_EQ(m.Phi, phi);
    EXPECT_EQ(m.Datapin, pins);
}

// A derived inference that records every derivative request.
struct recording_inference : morvane {
    std::vector<word> requests;
    void getPhi(word x) override {
        requests.push_back(x);
        morvane::getPhi(x);
    }
};

TEST(MorvaneGetPhi, ComputesMissingPrefixesThroughTheVirtualCall) {
    recording_inference m;
    m.seq = w({0, 1, 1, 0});
    m.alphabet_size = 2;
    m.getPhi(w({0, 1}));
    EXPECT_EQ(m.requests, (std::vector<word>{w({0, 1}), w({0}), w({})}));
}

TEST(MorvaneGetSync, ZeroTriesGiveTheEmptyWord) {
    morvane m = base_over(alternating(20), 2, 0);
    EXPECT_EQ(m.getSync(), word{});
}

TEST(MorvaneGetSync, AlternatingStreamAcceptsZeroOnTheSecondTry) {
    // () fails: prepending a letter changes the next letter completely; on (0) the
    // unseen (0, 0) stops the sum at 0, which passes.
    morvane m = base_over(alternating(20), 2);
    EXPECT_EQ(m.getSync(), w({0}));
}

TEST(MorvaneGetSync, FlagReturnsTheSuccessorOfTheLastTry) {
    // Nothing passes a negative threshold; the unseen (0, 0) set the flag on try 2,
    // so the search ends on the successor of (1).
    morvane m = base_over(alternating(20), 2, 3, -1.0);
    EXPECT_EQ(m.getSync(), w({0, 0}));
}

TEST(MorvaneGetSync, NoPassAndNoUnseenExtensionGiveTheEmptyWord) {
    // Every extension of (), (0) and (1) occurs; the threshold rejects all.
    morvane m = base_over(w({0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0}), 2, 3, -1.0);
    EXPECT_EQ(m.getSync(), word{});
}

TEST(MorvaneGetSync, EmptyStreamAcceptsTheEmptyWord) {
    morvane m = base_over({}, 2);
    EXPECT_EQ(m.getSync(), word{});
}

TEST(MorvaneGetSync, LargeAlphabetsDivideByTheFullSquare) {
    // On the alternating stream the empty word sums to 2 before the unseen letter 2
    // stops it; 2 / k² passes both thresholds, while the 32-bit square (0 for 65536,
    // 131073 for 65537) would fail them.
    const struct {
        std::uint32_t k;
        double threshold;
    } cases[] = {{65536, 0.001}, {65537, 1e-6}, {1u << 20, 1e-9}};
    for (const auto& c : cases) {
        morvane m = base_over(alternating(20), c.k, 4, c.threshold);
        EXPECT_EQ(m.getSync(), word{}) << c.k;
    }
}

TEST(MorvaneGetSync, ClearsEarlierDerivatives) {
    morvane m = base_over(alternating(20), 2);
    m.Phi[w({1, 1, 1})][0] = 7;
    m.getSync();
    EXPECT_EQ(m.Phi.count(w({1, 1, 1})), 0u);
}

TEST(MorvaneColor, WrapsInBlackOnWhiteOnlyWhenSwitchedOn) {
    morvane m;
    m.COL_PRINT = false;
    EXPECT_EQ(m._color("text"), "text");
    m.COL_PRINT = true;
    EXPECT_EQ(m._color("text"), "\x1b[0;30;47mtext\x1b[0m");
}

TEST(MorvanePrinters, PhiTableOneLinePerWord) {
    Phi_table phi;
    phi[w({})] = {{0, 3}, {1, 3}};
    phi[w({0, 1})] = {{0, 1234567}, {1, 0}};
    std::ostringstream out;
    out << phi;
    EXPECT_EQ(out.str(), ": 3 3 \n0 1 : 1.23457e+06 0 \n");
}

TEST(MorvanePrinters, ProbabilityMapOneLinePerWord) {
    std::map<word, std::vector<double>> table{{w({1}), {0.25, 0.75}}, {w({}), {}}};
    std::ostringstream out;
    out << table;
    EXPECT_EQ(out.str(), "-->\n1 --> 0.25 0.75\n");
}

TEST(MorvanePrinters, ModelBlocksAndNothingWithoutAModel) {
    morvane m;
    std::ostringstream empty;
    empty << m;
    EXPECT_EQ(empty.str(), "");
    m.model.aut = {{0, {{0, 1}, {1, -1}}}, {1, {{0, 0}, {1, 1}}}};
    m.model.pit = {{0, {0.5, 0.5}}, {1, {1, 0}}};
    std::ostringstream out;
    out << m;
    EXPECT_EQ(
        out.str(),
        "%PITILDE: size(2)\n#PITILDE\n0.5 0.5 \n1 0 \n%CONNX: size(2)\n#CONNX\n1 -1 \n0 1 \n");
}

}  // namespace
