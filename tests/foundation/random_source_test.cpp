// Generator creation: default type, fixed test seed, clock seed, and creation from
// many threads at once.
#include "foundation/random_source.h"

#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
