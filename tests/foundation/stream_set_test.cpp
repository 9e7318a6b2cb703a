// Distance matrices between stream sets. Constant streams make the random runs exact:
// with k = 2 the inversion of a stream of letter a is a stream of the other letter, so
// every sum is either empty or constant, and the norms of such sums follow from the rules
// alone. Those values, the layout of every variant, repetitions of 0, block bounds and
// thread counts are checked here.
#include "foundation/stream_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/foundation/thread_count.h"

namespace {

using streams = std::vector<Symbolic_string_>;

// n copies of letter a with alphabet size k. Long enough that a thinning never comes
// out empty in practice (probability 2^-n).
Symbolic_string_ constant(std::uint32_t a, std::uint32_t k, std::size_t n = 400) {
    return Symbolic_string_(std::vector<symbol>(n, symbol(a)), k);
}

// Reflected norm at depth L of any constant or empty sum with k = 2: after the merge
// pass every count sits on one letter or none, so each entry's p is (1, 0), (0, 1) or
// (0, 0) and deviates by 1/2. The entries are the 2^l words of each length l ≤ L (weight
// 1/4^l) and the two words (0)^(L+1) and (1)^(L+1) that the pass adds; the sum is then
// scaled by (k − 1)/k = 1/2. Every term is a power of 2, so the value is exact.
double constant_reflected(unsigned L) {
    double sum = 2.0 * std::pow(0.25, L + 1);
    for (unsigned l = 0; l <= L; ++l) sum += std::pow(0.5, l);
    return 0.25 * sum;
}

// The mean of R runs that each give v, summed as the runs are.
double mean_of(double v, unsigned R) {
    double sum = 0.0;
    for (unsigned r = 0; r < R; ++r) sum += v;
    return sum / R;
}

// Letter-histogram distance between constant streams with k = 2: the same letter leaves
// an empty sum (10.0); different letters leave a constant sum, whose frequencies (1, 0)
// lie √0.5 from (1/2, 1/2).
double constant_histogram(std::uint32_t a, std::uint32_t b) {
    return a == b ? 10.0 : std::sqrt(0.5);
}

const std::vector<std::uint32_t> kLetters = {0, 1, 1, 0};

streams constant_set(std::uint32_t k = 2) {
    streams S;
    for (std::size_t i = 0; i < kLetters.size(); ++i)
        S.push_back(constant(kLetters[i], k, 300 + 50 * i));
    return S;
}

double distance_between(const distance_table& coordinates, std::uint32_t i, std::uint32_t j) {
    double s = 0.0;
    for (const auto& axis : coordinates) {
        const double d = axis.second.at(i) - axis.second.at(j);
        s += d * d;
    }
    return std::sqrt(s);
}

TEST(StreamSet, HistogramDistancesOfConstantStreams) {
    const streams S = constant_set();
    const unsigned R = 3;
    const Set_symbolic_string_ repeated(S, R);
    const Set_symbolic_string_ single(S);
    for (std::uint32_t i = 0; i < S.size(); ++i) {
        for (std::uint32_t j = 0; j < S.size(); ++j) {
            const double v = constant_histogram(kLetters[i], kLetters[j]);
            EXPECT_EQ(repeated.distances.at(i).at(j), mean_of(v, R)) << i << ", " << j;
            EXPECT_EQ(single.distances.at(i).at(j), v) << i << ", " << j;
        }
    }
    // Far within each letter, close across: no point set has these distances; the axes
    // stay within one per stream beyond the first.
    EXPECT_LE(repeated.num_axes, 3u);
    EXPECT_EQ(repeated.num_axes, repeated.generator_lengths.size());
}

TEST(StreamSet, ReflectedDistancesOfConstantStreamsEmbedAsASimplex) {
    const streams S = constant_set();
    const unsigned R = 2, L = 2;
    const double c = constant_reflected(L);
    EXPECT_EQ(c, 0.4453125);
    for (const bool through_self_flag : {false, true}) {
        const Set_symbolic_string_ set = through_self_flag ? Set_symbolic_string_(S, R, L, false)
                                                           : Set_symbolic_string_(S, R, L);
        EXPECT_EQ(set.num_streams, 4u);
        for (std::uint32_t i = 0; i < S.size(); ++i)
            for (std::uint32_t j = 0; j < S.size(); ++j)
                EXPECT_EQ(set.distances.at(i).at(j), c) << i << ", " << j;
        // Four points at equal distances span three axes and keep their distances.
        EXPECT_EQ(set.num_axes, 3u);
        for (std::uint32_t i = 0; i < S.size(); ++i)
            for (std::uint32_t j = i + 1; j < S.size(); ++j)
                EXPECT_NEAR(distance_between(set.coordinates, i, j), c, 1e-6);
        EXPECT_TRUE(set.self_distances.empty());
        EXPECT_TRUE(set.window_products.empty());
    }
}

TEST(StreamSet, SingleLetterStreamsAreAtDistanceZero) {
    // Built from letters, a constant stream has alphabet size 1; its inversion is one 0
    // per letter, the sums are constant streams over one letter, and flat noise over one
    // letter is exactly such a stream.
    streams S;
    for (std::size_t n : {10, 40, 90}) S.push_back(Symbolic_string_(std::vector<symbol>(n)));
    for (const Set_symbolic_string_& set :
         {Set_symbolic_string_(S, 3), Set_symbolic_string_(S, 3, 2)}) {
        for (const auto& row : set.distances)
            for (const auto& cell : row.second) EXPECT_EQ(cell.second, 0.0);
        EXPECT_EQ(set.num_axes, 0u);
    }
}

TEST(StreamSet, EmptyAndSingleSets) {
    const streams none;
    for (const Set_symbolic_string_& set :
         {Set_symbolic_string_(none), Set_symbolic_string_(none, 2),
          Set_symbolic_string_(none, 2, 1)}) {
        EXPECT_TRUE(set.distances.empty());
        EXPECT_EQ(set.num_axes, 0u);
        EXPECT_EQ(set.num_streams, 0u);
    }
    const streams one = {constant(0, 2)};
    const Set_symbolic_string_ set(one, 2, 1);
    ASSERT_EQ(set.distances.size(), 1u);
    EXPECT_EQ(set.distances.at(0).at(0), constant_reflected(1));
    EXPECT_EQ(set.num_axes, 0u);
}

TEST(StreamSet, ZeroRepetitionsGiveNoNumberAndNoEmbedding) {
    const streams S = constant_set();
    const Set_symbolic_string_ set(S, 0u, 1u);
    for (const auto& row : set.distances)
        for (const auto& cell : row.second) EXPECT_TRUE(std::isnan(cell.second));
    // Not a number is not "no distance": nothing is embedded.
    EXPECT_EQ(set.num_axes, 0u);
    EXPECT_TRUE(set.coordinates.empty());
    const Set_symbolic_string_ self(S, 0u, 1u, true);
    ASSERT_EQ(self.self_distances.size(), S.size());
    EXPECT_TRUE(std::isnan(self.self_distances[0]));
}

TEST(StreamSet, SelfDistances) {
    const streams S = constant_set();
    const Set_symbolic_string_ set(S, 5, 1, true);
    ASSERT_EQ(set.self_distances.size(), S.size());
    for (double d : set.self_distances) EXPECT_EQ(d, mean_of(constant_reflected(1), 5));
    EXPECT_TRUE(set.distances.empty());
    EXPECT_EQ(set.num_axes, 0u);
}

TEST(StreamSet, WindowProducts) {
    const streams S = constant_set();
    const double c = constant_reflected(1);
    struct Case {
        int width;
        std::vector<double> expected;
    };
    // One entry per position: with w = 2, positions 2 and 3 each multiply two distances.
    const std::vector<Case> cases = {
        {2, {1.0, 1.0, c * c, c * c}}, {1, {1.0, c, c, c}},        {0, {1.0, 1.0, 1.0, 1.0}},
        {4, {1.0, 1.0, 1.0, 1.0}},     {-1, {1.0, 1.0, 1.0, 1.0}},
    };
    for (const Case& w : cases) {
        const Set_symbolic_string_ set(S, 3, 1, true, w.width);
        EXPECT_EQ(set.window_products, w.expected) << "w = " << w.width;
        EXPECT_EQ(set.num_streams, 4u);
        EXPECT_TRUE(set.distances.empty());
    }
}

TEST(StreamSet, WithoutWindowsNothingIsComputed) {
    const Set_symbolic_string_ set(constant_set(), 3, 1, false, 2);
    EXPECT_TRUE(set.window_products.empty());
    EXPECT_TRUE(set.distances.empty());
    EXPECT_EQ(set.num_streams, 0u);
    EXPECT_EQ(set.zero_threshold, 1e-6);
    EXPECT_EQ(set.num_axes, 0u);
}

TEST(StreamSet, BlockTakesTheInvertedStreamsAlphabet) {
    // Row 0 has k = 2: its inversion is all 1s, and every sum with the 0-streams is an
    // empty sum over two letters. Row 1 has k = 3: two thinnings of 0s always leave two
    // letters, so its inversion is empty, and so is every sum, over three letters.
    const streams S = {constant(0, 2), constant(0, 3)};
    Symbolic_string_ empty3(std::vector<symbol>{}, 3);
    empty3.get_reflected_norm(1u);
    const Set_symbolic_string_ set(S, 2, 1, 0, 2, 0, 2);
    EXPECT_EQ(set.num_streams, 2u);
    EXPECT_EQ(set.num_axes, 0u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(set.distances.at(0).at(i), constant_reflected(1));
        EXPECT_EQ(set.distances.at(1).at(i), mean_of(empty3.norm, 2));
    }
}

TEST(StreamSet, BlockBounds) {
    const streams S = constant_set();
    struct Case {
        unsigned r0, r1, c0, c1;
        std::size_t rows, cells;
    };
    const std::vector<Case> cases = {
        {1, 1, 0, 4, 0, 0},    // r0 = r1: nothing
        {0, 4, 3, 2, 0, 0},    // c0 > c1: nothing
        {2, 99, 1, 99, 2, 6},  // clamped to rows 2 … 3 and columns 1 … 3
        {7, 9, 0, 4, 0, 0},    // beyond the set
    };
    for (const Case& b : cases) {
        const Set_symbolic_string_ set(S, 1, 1, b.r0, b.r1, b.c0, b.c1);
        std::size_t cells = 0;
        for (const auto& row : set.distances) cells += row.second.size();
        EXPECT_EQ(set.distances.size(), b.rows);
        EXPECT_EQ(cells, b.cells);
        EXPECT_EQ(set.num_axes, 0u);
    }
}

TEST(StreamSet, TwoSets) {
    const streams A = {constant(0, 2), constant(1, 2)};
    const streams B = {constant(0, 2), constant(1, 2), constant(1, 2, 500)};
    const Set_symbolic_string_ set(A, B, 2, 1);
    EXPECT_EQ(set.num_streams, 2u);
    ASSERT_EQ(set.distances.size(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(set.distances.at(i).size(), 3u);
        for (std::uint32_t j = 0; j < 3; ++j)
            EXPECT_EQ(set.distances.at(i).at(j), constant_reflected(1));
    }
    EXPECT_EQ(set.num_axes, 0u);
    EXPECT_TRUE(set.coordinates.empty());
}

TEST(StreamSet, EmbeddingMembers) {
    // A set object of two streams whose block is empty: its steps use the stream-set
    // threshold 1e-6, which a distance of 1e-7 does not exceed.
    Set_symbolic_string_ set(constant_set(), 1, 1, 0u, 0u, 0u, 0u);
    set.num_streams = 2;
    distance_table tiny = {{0, {{0, 0.0}, {1, 1e-7}}}, {1, {{0, 1e-7}, {1, 0.0}}}};
    double x = 0.0;
    EXPECT_FALSE(set.check_for_zero(&tiny, &x));
    distance_table m = {{0, {{0, 0.0}, {1, 2.0}}}, {1, {{0, 2.0}, {1, 0.0}}}};
    item_pair pair;
    set.get_generator(&m, &pair, &x);
    EXPECT_EQ(pair, item_pair(0, 1));
    EXPECT_EQ(x, 2.0);
    ASSERT_TRUE(set.check_for_zero(&m, &x));
    EXPECT_EQ(set.coordinates.at(0).at(1), 2.0);
}

TEST(StreamSet, CoordinatesAreItemMajor) {
    const Set_symbolic_string_ set(constant_set(), 1, 2);
    ASSERT_EQ(set.num_axes, 3u);
    const distance_table by_stream = set.embedding_coordinates(2);
    ASSERT_EQ(by_stream.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(by_stream.at(i).size(), 2u);
        for (std::uint32_t r = 0; r < 2; ++r)
            EXPECT_EQ(by_stream.at(i).at(r), set.coordinates.at(r).at(i));
    }
    EXPECT_EQ(set.embedding_coordinates(9).at(3).size(), 3u);
    EXPECT_TRUE(set.embedding_coordinates(0).empty());
}

TEST(StreamSet, SameResultsAtOneAndFourThreads) {
    const streams S = constant_set();
    const thread_count one(1);
    const Set_symbolic_string_ a(S, 3, 2), b(S, 3), c(S, 2, 1, true, 1), d(S, 2, 1, 0, 4, 1, 3);
    const thread_count four(4);
    const Set_symbolic_string_ a4(S, 3, 2), b4(S, 3), c4(S, 2, 1, true, 1), d4(S, 2, 1, 0, 4, 1, 3);
    EXPECT_EQ(a4.distances, a.distances);
    EXPECT_EQ(a4.coordinates, a.coordinates);
    EXPECT_EQ(a4.generator_lengths, a.generator_lengths);
    EXPECT_EQ(b4.distances, b.distances);
    EXPECT_EQ(b4.coordinates, b.coordinates);
    EXPECT_EQ(c4.window_products, c.window_products);
    EXPECT_EQ(d4.distances, d.distances);
}

}  // namespace
