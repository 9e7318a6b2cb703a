// The one place that creates random-number library generators: the library's
// environment setup runs once per process, and every generator is of the default
// type and seeded with `random_seed()` right after creation.
#pragma once

#include <gsl/gsl_rng.h>

#include <memory>

struct gsl_rng_deleter {
    void operator()(gsl_rng* r) const { gsl_rng_free(r); }
};

// Owning handle of one generator; frees it with gsl_rng_free.
using rng_handle = std::unique_ptr<gsl_rng, gsl_rng_deleter>;

// A new generator of the default type (GSL_RNG_TYPE), seeded with `random_seed()`, or
// with the fixed test seed while one is set. Safe to call from many threads.
rng_handle make_seeded_rng();

// Test seam: while a `fixed_rng_seed` lives, every new generator is seeded with
// `seed` instead of the clock (process-wide; not for production code). Destruction
// restores the previous state, so fixed seeds nest.
class fixed_rng_seed {
public:
    explicit fixed_rng_seed(unsigned long seed);
    ~fixed_rng_seed();
    fixed_rng_seed(const fixed_rng_seed&) = delete;
    fixed_rng_seed& operator=(const fixed_rng_seed&) = delete;

private:
    bool was_fixed_;
    unsigned long previous_seed_;
};
