// Generator creation: default type, fixed test seed and its rules, clock seeds that
// never repeat, the threads' own operation generators, and creation from many threads.
#include "foundation/random_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<unsigned long> first_draws(gsl_rng* r, int n) {
    std::vector<unsigned long> draws;
    for (int i = 0; i < n; ++i) draws.push_back(gsl_rng_get(r));
    return draws;
}

TEST(RandomSource, FixedSeedGivesTheDefaultTypeSeededWithIt) {
    constexpr unsigned long kSeed = 12345;  // arbitrary fixed seed
    const fixed_rng_seed fixed(kSeed);
    rng_handle r = make_seeded_rng();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(gsl_rng_default, r->type);  // the environment setup has run
    gsl_rng* reference = gsl_rng_alloc(gsl_rng_default);
    gsl_rng_set(reference, kSeed);
    EXPECT_EQ(first_draws(r.get(), 5), first_draws(reference, 5));
    gsl_rng_free(reference);
}

TEST(RandomSource, FixedSeedsNest) {
    const fixed_rng_seed outer(1);
    { const fixed_rng_seed inner(2); }
    rng_handle r = make_seeded_rng();
    gsl_rng* reference = gsl_rng_alloc(gsl_rng_default);
    gsl_rng_set(reference, 1);
    EXPECT_EQ(gsl_rng_get(r.get()), gsl_rng_get(reference));
    gsl_rng_free(reference);
}

TEST(RandomSource, WithoutFixedSeedGeneratorsDiffer) {
    // Clock seeds over a pause of 2 ms differ, so the first draws do too.
    rng_handle a = make_seeded_rng();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    rng_handle b = make_seeded_rng();
    EXPECT_NE(first_draws(a.get(), 3), first_draws(b.get(), 3));
}

// Back to back, the clock often has not moved a microsecond; the second seed must still
// differ from the first (equal first outputs of two different seeds: about 2^−32).
TEST(RandomSource, GeneratorsCreatedBackToBackDiffer) {
    for (int i = 0; i < 20; ++i) {
        rng_handle a = make_seeded_rng();
        rng_handle b = make_seeded_rng();
        EXPECT_NE(gsl_rng_get(a.get()), gsl_rng_get(b.get()));
    }
}

TEST(RandomSource, ManyThreadsCreateGenerators) {
    const fixed_rng_seed fixed(7);
    std::vector<unsigned long> firsts(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < firsts.size(); ++t) {
        threads.emplace_back([&firsts, t] {
            for (int i = 0; i < 50; ++i) firsts[t] = gsl_rng_get(make_seeded_rng().get());
        });
    }
    for (auto& th : threads) th.join();
    for (unsigned long f : firsts) EXPECT_EQ(f, firsts.front());
}

TEST(OperationRng, IsOneGeneratorPerThreadOfTheDefaultType) {
    gsl_rng* mine = operation_rng();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine, operation_rng());
    EXPECT_EQ(mine->type, gsl_rng_default);
    gsl_rng* other = nullptr;
    std::thread([&other] { other = operation_rng(); }).join();
    EXPECT_NE(other, mine);
}

TEST(OperationRng, RunsOnFromCallToCallWithoutAFixedSeed) {
    const unsigned long a = gsl_rng_get(operation_rng());
    const unsigned long b = gsl_rng_get(operation_rng());
    const unsigned long c = gsl_rng_get(operation_rng());
    EXPECT_FALSE(a == b && b == c);  // a restart per call would repeat one value
}

// Threads started together read the clock within the same microsecond; their seeds must
// still differ, so their first outputs do (equal first outputs of two different mt19937
// seeds have probability about 2^−32 per pair).
TEST(OperationRng, ThreadsStartedTogetherGetDifferentSeeds) {
    constexpr int n = 16;
    std::vector<unsigned long> firsts(n);
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t)
        threads.emplace_back([&firsts, t] { firsts[t] = gsl_rng_get(operation_rng()); });
    for (auto& th : threads) th.join();
    EXPECT_EQ(std::set<unsigned long>(firsts.begin(), firsts.end()).size(), firsts.size());
}

TEST(OperationRng, FixedSeedRestartsEveryCallByDefault) {
    constexpr unsigned long kSeed = 4242;  // arbitrary fixed seed
    gsl_rng* reference = gsl_rng_alloc(gsl_rng_default);
    gsl_rng_set(reference, kSeed);
    const unsigned long first = gsl_rng_get(reference);
    gsl_rng_free(reference);
    const fixed_rng_seed fixed(kSeed);
    EXPECT_EQ(gsl_rng_get(operation_rng()), first);
    EXPECT_EQ(gsl_rng_get(operation_rng()), first);
    unsigned long in_thread = 0;
    std::thread([&in_thread] { in_thread = gsl_rng_get(operation_rng()); }).join();
    EXPECT_EQ(in_thread, first);
}

TEST(OperationRng, FixedSeedOnceRestartsEachThreadOnceThenRunsOn) {
    constexpr unsigned long kSeed = 777;  // arbitrary fixed seed
    gsl_rng* reference = gsl_rng_alloc(gsl_rng_default);
    gsl_rng_set(reference, kSeed);
    const std::vector<unsigned long> expected = first_draws(reference, 3);
    gsl_rng_free(reference);
    std::vector<unsigned long> seen;
    {
        const fixed_rng_seed fixed(kSeed, seed_rule::once);
        for (int i = 0; i < 3; ++i) seen.push_back(gsl_rng_get(operation_rng()));
        EXPECT_EQ(seen, expected);
        std::vector<unsigned long> in_thread;
        std::thread([&in_thread] {
            for (int i = 0; i < 3; ++i) in_thread.push_back(gsl_rng_get(operation_rng()));
        }).join();
        EXPECT_EQ(in_thread, expected);
        // A new seam restarts the stream, even with the same seed.
        const fixed_rng_seed again(kSeed, seed_rule::once);
        EXPECT_EQ(gsl_rng_get(operation_rng()), expected[0]);
    }
    // Back on the clock: a fresh seed, not the fixed stream's continuation or start.
    const unsigned long after = gsl_rng_get(operation_rng());
    EXPECT_NE(after, expected[0]);
    EXPECT_NE(after, expected[1]);
}

}  // namespace

// The generator type comes from the environment; an unknown name is found before the
// library would abort on it.
TEST(RandomSource, GeneratorTypeFaultNamesUnknownTypes) {
    const char* saved = std::getenv("GSL_RNG_TYPE");
    const std::string kept = saved ? saved : "";
    const struct {
        const char* value;  // nullptr: unset
        bool fault;
    } cases[] = {{nullptr, false},  {"mt19937", false}, {"taus2", false},
                 {"garbage", true}, {"", true},         {"MT19937", true}};
    for (const auto& c : cases) {
        if (c.value)
            setenv("GSL_RNG_TYPE", c.value, 1);
        else
            unsetenv("GSL_RNG_TYPE");
        const std::string fault = generator_type_fault();
        EXPECT_EQ(!fault.empty(), c.fault) << (c.value ? c.value : "(unset)") << ": " << fault;
        if (c.fault) {
            EXPECT_NE(fault.find(std::string("'") + c.value + "'"), std::string::npos);
        }
    }
    if (saved)
        setenv("GSL_RNG_TYPE", kept.c_str(), 1);
    else
        unsetenv("GSL_RNG_TYPE");
}
