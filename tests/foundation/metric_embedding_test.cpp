// Farthest-pair embedding: the 3-4-5 example, thresholds, point sets whose distances the
// coordinates reproduce, ties and thread counts, and matrices that are not distances of
// points (unbounded axes, values that are not numbers, incomplete caller matrices).
#include "foundation/metric_embedding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/foundation/thread_count.h"

namespace {

distance_table full_matrix(const std::vector<std::vector<double>>& rows) {
    distance_table d;
    for (std::uint32_t i = 0; i < rows.size(); ++i)
        for (std::uint32_t j = 0; j < rows[i].size(); ++j) d[i][j] = rows[i][j];
    return d;
}

using points = std::vector<std::vector<double>>;

// n points with `dims` coordinates uniform in [0, 10), from a fixed seed.
points random_points(std::size_t n, std::size_t dims, unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> uniform(0.0, 10.0);
    points p(n, std::vector<double>(dims));
    for (auto& point : p)
        for (double& c : point) c = uniform(engine);
    return p;
}

double euclidean(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}

distance_table distances_of(const points& p) {
    distance_table d;
    for (std::uint32_t i = 0; i < p.size(); ++i)
        for (std::uint32_t j = 0; j < p.size(); ++j) d[i][j] = euclidean(p[i], p[j]);
    return d;
}

// Largest difference between the given distances and those of the embedded points.
double largest_distance_error(const distance_table& d, const distance_table& coordinates) {
    double worst = 0.0;
    for (const auto& [i, row] : d) {
        for (const auto& [j, expected] : row) {
            double s = 0.0;
            for (const auto& axis : coordinates) {
                const double delta = axis.second.at(i) - axis.second.at(j);
                s += delta * delta;
            }
            worst = std::max(worst, std::fabs(std::sqrt(s) - expected));
        }
    }
    return worst;
}

const distance_table k345 = full_matrix({{0, 3, 5}, {3, 0, 4}, {5, 4, 0}});

TEST(MetricEmbedding, ThreeFourFiveTriangle) {
    const Sippl_embed e(&k345);
    ASSERT_EQ(e.num_axes, 2u);
    ASSERT_EQ(e.generator_lengths.size(), 2u);
    EXPECT_DOUBLE_EQ(e.generator_lengths[0], 5.0);    // pair (0, 2)
    EXPECT_NEAR(e.generator_lengths[1], 2.4, 1e-12);  // pair (0, 1) after the reduction
    const auto& axis0 = e.coordinates.at(0);
    EXPECT_DOUBLE_EQ(axis0.at(0), 0.0);
    EXPECT_DOUBLE_EQ(axis0.at(1), 1.8);
    EXPECT_DOUBLE_EQ(axis0.at(2), 5.0);
    EXPECT_LT(largest_distance_error(k345, e.coordinates), 1e-12);
}

TEST(MetricEmbedding, StepReducesTheMatrixInPlace) {
    distance_table m = k345;
    Sippl_embed e(&m);  // only to own a fresh step
    e.coordinates.clear();
    double x = 0.0;
    ASSERT_TRUE(e.check_for_zero(&m, &x));
    EXPECT_DOUBLE_EQ(x, 5.0);
    EXPECT_NEAR(m[0][1], 2.4, 1e-12);
    EXPECT_NEAR(m[1][2], 2.4, 1e-12);
    EXPECT_NEAR(m[0][2], 0.0, 1e-12);
    ASSERT_TRUE(e.check_for_zero(&m, &x));
    EXPECT_NEAR(x, 2.4, 1e-12);
    EXPECT_FALSE(e.check_for_zero(&m, &x));
    EXPECT_EQ(e.coordinates.size(), 2u);
}

TEST(MetricEmbedding, ThresholdDecidesATinyDistance) {
    const distance_table d = full_matrix({{0, 1e-7}, {1e-7, 0}});
    EXPECT_EQ(Sippl_embed(&d).num_axes, 1u);  // 1e-7 > 1e-8
}

TEST(MetricEmbedding, NothingToEmbed) {
    const std::vector<distance_table> cases = {
        {}, full_matrix({{0}}), full_matrix({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}})};
    for (const distance_table& d : cases) {
        const Sippl_embed e(&d);
        EXPECT_EQ(e.num_axes, 0u);
        EXPECT_TRUE(e.coordinates.empty());
    }
}

TEST(MetricEmbedding, PointsInThePlaneKeepTheirDistances) {
    // Rounding leaves residual distances of about 1e-7 after the two true axes, so more
    // axes may follow; the distances are what must come out.
    for (const std::size_t dims : {1, 2, 3}) {
        const distance_table d = distances_of(random_points(40, dims, 20240611));
        const Sippl_embed e(&d);
        EXPECT_GE(e.num_axes, dims);
        EXPECT_LE(e.num_axes, 39u);
        EXPECT_LT(largest_distance_error(d, e.coordinates), 1e-6) << dims << " dimensions";
    }
}

TEST(MetricEmbedding, CoordinatesSelection) {
    const Sippl_embed e(&k345);
    EXPECT_TRUE(e.embedding_coordinates(0).empty());
    EXPECT_EQ(e.embedding_coordinates(2), e.coordinates);
    EXPECT_EQ(e.embedding_coordinates(7), e.coordinates);
    const distance_table first = e.embedding_coordinates(1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.at(0), e.coordinates.at(0));
}

TEST(MetricEmbedding, GeneratorIsDefinedWhenNothingExceedsZero) {
    const Sippl_embed e(nullptr);
    const std::vector<distance_table> cases = {{},
                                               full_matrix({{0}}),
                                               full_matrix({{0, -1}, {-1, 0}}),
                                               full_matrix({{0, std::nan("")}, {std::nan(""), 0}})};
    for (const distance_table& d : cases) {
        item_pair pair{7, 7};
        double x = -1.0;
        e.get_generator(&d, &pair, &x);
        EXPECT_EQ(pair, item_pair(0, 0));
        EXPECT_EQ(x, 0.0);
    }
}

// All distances equal: the first pair in row-major order generates the first axis, at
// any thread count (70 items, enough for the passes to run in parallel).
TEST(MetricEmbedding, TiesGoToTheFirstPair) {
    const std::uint32_t n = 70;
    std::vector<std::vector<double>> ones(n, std::vector<double>(n, 1.0));
    for (std::uint32_t i = 0; i < n; ++i) ones[i][i] = 0.0;
    const distance_table d = full_matrix(ones);
    for (const int threads : {1, 4}) {
        const thread_count guard(threads);
        item_pair pair;
        double x = 0.0;
        Sippl_embed(nullptr).get_generator(&d, &pair, &x);
        EXPECT_EQ(pair, item_pair(0, 1)) << threads << " threads";
        Sippl_embed stepper(nullptr);
        distance_table m = d;
        ASSERT_TRUE(stepper.check_for_zero(&m, &x));
        const auto& axis0 = stepper.coordinates.at(0);
        EXPECT_EQ(axis0.at(0), 0.0);
        EXPECT_EQ(axis0.at(1), 1.0);
        for (std::uint32_t i = 2; i < n; ++i) EXPECT_EQ(axis0.at(i), 0.5);
    }
}

TEST(MetricEmbedding, SameResultAtOneAndFourThreads) {
    // Five dimensions of 80 points: five true axes, then rounding noise, whose many near
    // ties the pair search must also settle alike.
    const distance_table d = distances_of(random_points(80, 5, 20240613));
    const thread_count one(1);
    const Sippl_embed single(&d);
    const thread_count four(4);
    const Sippl_embed parallel(&d);
    EXPECT_EQ(parallel.coordinates, single.coordinates);
    EXPECT_EQ(parallel.generator_lengths, single.generator_lengths);
}

TEST(MetricEmbedding, CallerMatrixIsOnlyRead) {
    // Only the upper triangle is given: the missing cells read as 0, halving each mean.
    const distance_table d = {{0, {{1, 3.0}, {2, 5.0}}}, {1, {{2, 4.0}}}, {2, {}}};
    const distance_table before = d;
    const Sippl_embed e(&d);
    EXPECT_EQ(d, before);
    ASSERT_EQ(e.num_axes, 2u);
    EXPECT_DOUBLE_EQ(e.generator_lengths[0], 2.5);
    EXPECT_NEAR(e.generator_lengths[1], 1.2, 1e-12);
}

TEST(MetricEmbedding, AxesAreBoundedForMatricesOfNoPointSet) {
    // Two far groups whose members are all close to the other group: no point set has
    // these distances, and the reduction keeps finding distances.
    const distance_table groups =
        full_matrix({{0, 10, 0.7, 0.7}, {10, 0, 0.7, 0.7}, {0.7, 0.7, 0, 10}, {0.7, 0.7, 10, 0}});
    EXPECT_LE(Sippl_embed(&groups).num_axes, 3u);
    std::mt19937 engine(20240614);  // any seed: arbitrary non-negative cells
    std::uniform_real_distribution<double> uniform(0.0, 100.0);
    std::vector<std::vector<double>> cells(30, std::vector<double>(30));
    for (auto& row : cells)
        for (double& c : row) c = uniform(engine);
    const distance_table arbitrary = full_matrix(cells);
    EXPECT_LE(Sippl_embed(&arbitrary).num_axes, 29u);
}

TEST(MetricEmbedding, ValuesThatAreNotNumbersStopTheEmbedding) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<distance_table> cases = {
        full_matrix({{0, nan, nan}, {nan, 0, nan}, {nan, nan, 0}}),
        full_matrix({{0, 3, nan}, {3, 0, 4}, {nan, 4, 0}}),
        full_matrix({{0, 3, inf}, {3, 0, 4}, {inf, 4, 0}}),
    };
    for (const distance_table& d : cases) {
        const Sippl_embed e(&d);
        EXPECT_EQ(e.num_axes, 0u);
        EXPECT_TRUE(e.coordinates.empty());
        distance_table m = d;
        double x = -1.0;
        Sippl_embed stepper(nullptr);
        EXPECT_FALSE(stepper.check_for_zero(&m, &x));
        EXPECT_EQ(x, -1.0);
        EXPECT_TRUE(stepper.coordinates.empty());
    }
}

}  // namespace
