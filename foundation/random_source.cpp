// Generator creation with a once-per-process environment setup and the test seed seam.
#include "foundation/random_source.h"

#include <atomic>
#include <mutex>

#include "foundation/numeric.h"

namespace {

std::once_flag environment_once;
std::atomic<bool> seed_fixed{false};
std::atomic<unsigned long> fixed_seed{0};

}  // namespace

// The setup writes the library's global defaults (type and seed from the environment);
// running it once keeps concurrent generator creation free of data races while every
// generator still gets the same type and, right after creation, its own seed.
rng_handle make_seeded_rng() {
    std::call_once(environment_once, [] { gsl_rng_env_setup(); });
    rng_handle r(gsl_rng_alloc(gsl_rng_default));
    const unsigned long seed =
        seed_fixed.load(std::memory_order_acquire) ? fixed_seed.load() : random_seed();
    gsl_rng_set(r.get(), seed);
    return r;
}

fixed_rng_seed::fixed_rng_seed(unsigned long seed)
    : was_fixed_(seed_fixed.load()), previous_seed_(fixed_seed.load()) {
    fixed_seed.store(seed);
    seed_fixed.store(true, std::memory_order_release);
}

fixed_rng_seed::~fixed_rng_seed() {
    fixed_seed.store(previous_seed_);
    seed_fixed.store(was_fixed_, std::memory_order_release);
}
