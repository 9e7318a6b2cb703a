// Probability vectors in single precision, entropy, distances, the zero test, the
// log-ratio product, the clock seed and the usable memory.
#include "foundation/numeric.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>

#include "tests/address_sanitizer.h"
#include "tests/scratch_dir.h"

namespace {

using probs = std::vector<double>;

TEST(MkStochastic, Cases) {
    const std::vector<std::pair<letter_counts, probs>> cases = {
        {{{0, 1}, {2, 3}}, {0.25, 0, 0.75}},
        {{{2, 0}}, {0, 0, 0}},
        {{}, {}},
        {{{1, 4}}, {0, 1}},
        // Single-precision thirds, not the double-precision ones.
        {{{0, 1}, {1, 2}}, {0.3333333432674408, 0.6666666865348816}},
    };
    for (const auto& c : cases) EXPECT_EQ(mk_stochastic(c.first), c.second);
}

TEST(MkStochastic, LargeCountsEnterTheTotalInSinglePrecision) {
    // 2^24 + 1 rounds to 2^24 as a float, so the total is 2^24 and the share exactly 1.
    EXPECT_EQ(mk_stochastic({{0, (1u << 24) + 1}}), probs{1.0});
}

TEST(MkStochastic, WordTableFormReplacesAndKeeps) {
    const Phi_table phi = {{{0}, {{0, 1}, {1, 1}}}, {{1, 1}, {{1, 2}}}};
    std::map<word_t, probs> out = {{{1, 1}, {9}}, {{7}, {0.5}}};
    mk_stochastic(phi, out);
    EXPECT_EQ(out.at({0}), (probs{0.5, 0.5}));
    EXPECT_EQ(out.at({1, 1}), (probs{0, 1}));
    EXPECT_EQ(out.at({7}), probs{0.5});  // word the table lacks stays
    EXPECT_EQ(out.size(), 3u);
}

TEST(DistEntropy, Cases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<probs, double>> cases = {
        {{0.5, 0.5}, 1.0},
        {{1}, 0.0},
        {{}, 0.0},
        {{0.25, 0.25, 0.5}, 1.5},
        {{0.5, -0.5, 0.5, nan}, 1.0},  // negative and NaN skipped
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(dist_entropy(c.first), c.second);
    EXPECT_FALSE(std::signbit(dist_entropy({1.0})));  // zero entropy prints as 0, not -0
}

TEST(VecDistance, Cases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(vec_distance({0, 1}, {0, 1, 2}), 100.0);
    EXPECT_EQ(vec_distance({}, {}), 0.0);
    EXPECT_EQ(vec_distance({0.5, 0.25}, {0.25, 1.0}), 0.75);
    EXPECT_EQ(vec_distance({nan, 0.5}, {0, 0.25}), 0.25);  // NaN does not raise the maximum
}

TEST(L2dev, Cases) {
    EXPECT_EQ(l2dev({{0, 1}, {1, 1}}, {{0, 1}, {2, 1}}), -1.0);  // lengths 2 and 3
    EXPECT_EQ(l2dev({}, {}), 0.0);
    EXPECT_EQ(l2dev({{0, 1}, {1, 1}}, {{0, 1}, {1, 0}}), 0.5);  // 0.25 + 0.25, no root
}

TEST(Zero, Cases) {
    EXPECT_TRUE(zero({}));
    EXPECT_TRUE(zero({{0, 0}, {3, 0}}));
    EXPECT_FALSE(zero({{0, 0}, {3, 1}}));
}

TEST(InnerProd, Values) {
    EXPECT_EQ(SCC_INNER_PROD__::mult({}, {}), 0.0);
    EXPECT_EQ(SCC_INNER_PROD__::mult({0.5}, {0.2}), 0.0);
    const double expected = std::log(0.5 / (0.25 + 1e-15)) * std::log(0.1 / (0.2 + 1e-15)) +
                            std::log(0.25 / (0.125 + 1e-15)) * std::log(0.2 / (0.4 + 1e-15));
    EXPECT_EQ(SCC_INNER_PROD__::mult({0.5, 0.25, 0.125}, {0.1, 0.2, 0.4}), expected);
    EXPECT_TRUE(std::isfinite(SCC_INNER_PROD__::mult({0.5, 0.0}, {0.5, 0.0})));  // zero successor
}

TEST(InnerProdDeathTest, SizeMismatchEndsTheProcess) {
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the message goes to standard output
            SCC_INNER_PROD__::mult({1, 2}, {1});
        },
        testing::ExitedWithCode(1),
        "^ERROR: SIZE MISMATCH in function double SCC_INNER_PROD__::mult");
}

TEST(RandomSeed, BelowTwoToThe32) {
    for (int i = 0; i < 1000; ++i) EXPECT_LT(random_seed(), 1ul << 32);
}

// The limit of the cgroups that /proc/self/cgroup names, in a tree of limit files written
// under a scratch root (each file given by its path below the root and its contents).
TEST(CgroupMemoryLimit, Cases) {
    const long double none = HUGE_VALL;
    const struct {
        const char* name;
        std::string self_cgroup;
        std::vector<std::pair<std::string, std::string>> files;
        long double expected;
    } cases[] = {
        {"v2 with a number",
         "0::/job/step\n",
         {{"job/step/memory.max", "1073741824\n"}},
         1073741824.0L},
        {"v2 with max", "0::/job/step\n", {{"job/step/memory.max", "max\n"}}, none},
        {"v2 parent's limit binds the child",
         "0::/job/step\n",
         {{"job/memory.max", "536870912\n"}, {"job/step/memory.max", "max\n"}},
         536870912.0L},
        {"v2 child below its parent",
         "0::/job/step\n",
         {{"job/memory.max", "2000000000\n"}, {"job/step/memory.max", "1000000000\n"}},
         1000000000.0L},
        {"v2 in a cgroup namespace", "0::/\n", {{"memory.max", "300000000\n"}}, 300000000.0L},
        {"v1",
         "12:memory:/batch/42\n0::/batch/42\n",
         {{"memory/batch/42/memory.limit_in_bytes", "268435456\n"}},
         268435456.0L},
        {"v1 with other controllers",
         "5:cpu,memory:/a\n",
         {{"memory/a/memory.limit_in_bytes", "1000\n"}},
         1000.0L},
        {"v1 without a limit",
         "4:memory:/a\n",
         {{"memory/a/memory.limit_in_bytes", "9223372036854771712\n"}},
         none},
        {"v1 and v2: the smaller",
         "4:memory:/a\n0::/a\n",
         {{"memory/a/memory.limit_in_bytes", "4000\n"}, {"a/memory.max", "3000\n"}},
         3000.0L},
        {"v1 controller other than memory", "3:cpu:/a\n", {{"a/memory.max", "1000\n"}}, none},
        {"missing files", "0::/gone\n4:memory:/gone\n", {}, none},
        {"no cgroup named", "", {{"memory.max", "1000\n"}}, none},
        {"not a byte count", "0::/a\n", {{"a/memory.max", "12k\n"}}, none},
    };
    for (const auto& c : cases) {
        scratch_dir root;
        for (const auto& [path, text] : c.files) {
            std::filesystem::create_directories(
                std::filesystem::path(root.file(path)).parent_path());
            root.write(path, text);
        }
        EXPECT_EQ(cgroup_memory_limit(c.self_cgroup, root.path()), c.expected) << c.name;
    }
}

// An address-space limit (ulimit -v) below the physical memory and any cgroup limit is the
// usable memory; it is set in a child, so that this process keeps its own.
TEST(UsableMemoryDeathTest, AddressSpaceLimitBoundsIt) {
#ifdef VANTREL_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
    const long double before = usable_memory_bytes();
    EXPECT_LE(before, physical_memory_bytes());
    const auto limit = static_cast<rlim_t>(std::min(before / 2, 1e12L)) & ~rlim_t{4095};
    EXPECT_EXIT(
        {
            rlimit address_space{};
            getrlimit(RLIMIT_AS, &address_space);
            address_space.rlim_cur = limit;
            if (setrlimit(RLIMIT_AS, &address_space) != 0) std::_Exit(2);
            std::_Exit(usable_memory_bytes() == static_cast<long double>(limit) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
