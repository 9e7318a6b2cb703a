// The one place that creates random-number library generators: the library's
// environment setup runs once per process, every generator is of the default type, and
// clock seeds handed out to threads' generators never repeat within the process.
#pragma once

#include <gsl/gsl_rng.h>

#include <memory>
#include <string>

struct gsl_rng_deleter {
    void operator()(gsl_rng* r) const { gsl_rng_free(r); }
};

// Owning handle of one generator; frees it with gsl_rng_free.
using rng_handle = std::unique_ptr<gsl_rng, gsl_rng_deleter>;

// A new generator of the default type (GSL_RNG_TYPE), seeded with `random_seed()`, or
// with the fixed test seed while one is set. Safe to call from many threads. Its clock
// seed differs from the last one handed out and from every thread generator's seed.
rng_handle make_seeded_rng();

// The calling thread's generator for the stream operations: of the default type,
// created on the thread's first call and seeded once from the clock with a seed no
// other generator of this process got. While a fixed test seed is set, it follows that
// seed's rule instead. Valid until the thread ends; never shared between threads.
gsl_rng* operation_rng();

// Why the generator type named by GSL_RNG_TYPE cannot be made (the library would end the
// process with an abort at the first generator), or "" when it is unset or names one of
// the library's types.
std::string generator_type_fault();

// True when GSL_RNG_SEED is set: the library reads it, but every generator is reseeded
// from the clock right after its creation, so it changes nothing.
bool seed_variable_set();

// How a fixed test seed reaches the threads' operation generators.
enum class seed_rule {
    each_operation,  // every operation_rng() call restarts the generator from the seed
    once,            // each thread's generator restarts from the seed once, then runs on
};

// Test seam: while a `fixed_rng_seed` lives, every new generator is seeded with `seed`
// instead of the clock, and the threads' operation generators restart from it by
// `rule` (process-wide; not for production code). Destruction restores the previous
// state, so fixed seeds nest; the generators then return to fresh clock seeds.
class fixed_rng_seed {
public:
    explicit fixed_rng_seed(unsigned long seed, seed_rule rule = seed_rule::each_operation);
    ~fixed_rng_seed();
    fixed_rng_seed(const fixed_rng_seed&) = delete;
    fixed_rng_seed& operator=(const fixed_rng_seed&) = delete;

private:
    bool was_fixed_;
    unsigned long previous_seed_;
    seed_rule previous_rule_;
};
