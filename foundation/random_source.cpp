// Generator creation with a once-per-process environment setup, clock seeds that never
// repeat among the threads' generators, and the test seed seam.
#include "foundation/random_source.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "foundation/numeric.h"
#include "foundation/tool_messages.h"

namespace {

std::once_flag environment_once;

// The seam's state: the seed and its rule are written before `seed_fixed` is released;
// `fixed_epoch` changes with every seam construction and destruction, so a thread's
// generator can tell that a new seed state began.
std::atomic<bool> seed_fixed{false};
std::atomic<unsigned long> fixed_seed{0};
std::atomic<int> fixed_rule{static_cast<int>(seed_rule::each_operation)};
std::atomic<unsigned long> fixed_epoch{1};

// Clock seeds handed out: every thread generator's seed, and the last one of all.
std::mutex seed_mutex;
std::unordered_set<unsigned long> thread_seeds;
unsigned long last_seed = 0;
bool any_seed = false;

// The clock value moves every microsecond; a clock that stands still this many reads
// is left behind by counting on from its value, which keeps the seed unique.
constexpr int stuck_clock_reads = 1 << 20;

// A clock seed that differs from the last one handed out and from every thread
// generator's seed; remembered as a thread seed when `for_thread`. Creation is
// serialised, so two threads never receive the same value.
unsigned long next_clock_seed(bool for_thread) {
    const std::lock_guard<std::mutex> lock(seed_mutex);
    const auto taken = [](unsigned long s) {
        return (any_seed && s == last_seed) || thread_seeds.count(s) != 0;
    };
    unsigned long seed = random_seed();
    for (int reads = 1; taken(seed) && reads < stuck_clock_reads; ++reads) seed = random_seed();
    while (taken(seed)) seed = static_cast<std::uint32_t>(seed + 1);
    last_seed = seed;
    any_seed = true;
    if (for_thread) thread_seeds.insert(seed);
    return seed;
}

// The setup writes the library's global defaults (type and seed from the environment);
// running it once keeps concurrent generator creation free of data races.
gsl_rng* new_default_generator() {
    std::call_once(environment_once, [] { gsl_rng_env_setup(); });
    return gsl_rng_alloc(gsl_rng_default);
}

// One thread's operation generator and how it was last seeded.
struct thread_generator {
    rng_handle rng;
    bool clock_seeded = false;
    unsigned long seam_epoch = 0;  // fixed-seed epoch last applied; 0 for none
};

thread_local thread_generator own_generator;

}  // namespace

rng_handle make_seeded_rng() {
    rng_handle r(new_default_generator());
    const unsigned long seed =
        seed_fixed.load(std::memory_order_acquire) ? fixed_seed.load() : next_clock_seed(false);
    gsl_rng_set(r.get(), seed);
    return r;
}

gsl_rng* operation_rng() {
    thread_generator& g = own_generator;
    if (!g.rng) g.rng.reset(new_default_generator());
    if (seed_fixed.load(std::memory_order_acquire)) {
        const unsigned long epoch = fixed_epoch.load();
        if (fixed_rule.load() == static_cast<int>(seed_rule::each_operation) ||
            g.seam_epoch != epoch) {
            gsl_rng_set(g.rng.get(), fixed_seed.load());
            g.seam_epoch = epoch;
        }
        g.clock_seeded = false;
        return g.rng.get();
    }
    if (!g.clock_seeded) {
        gsl_rng_set(g.rng.get(), next_clock_seed(true));
        g.clock_seeded = true;
        g.seam_epoch = 0;
    }
    return g.rng.get();
}

std::string generator_type_fault() {
    const char* wanted = std::getenv("GSL_RNG_TYPE");
    if (wanted == nullptr) return "";
    for (const gsl_rng_type** t = gsl_rng_types_setup(); *t != nullptr; ++t)
        if (std::strcmp((*t)->name, wanted) == 0) return "";
    return "GSL_RNG_TYPE " + tool_messages::quoted(wanted) +
           " is not a generator type of the random-number library (for instance mt19937, "
           "ranlxd2 or taus2)";
}

bool seed_variable_set() { return std::getenv("GSL_RNG_SEED") != nullptr; }

fixed_rng_seed::fixed_rng_seed(unsigned long seed, seed_rule rule)
    : was_fixed_(seed_fixed.load()),
      previous_seed_(fixed_seed.load()),
      previous_rule_(static_cast<seed_rule>(fixed_rule.load())) {
    fixed_seed.store(seed);
    fixed_rule.store(static_cast<int>(rule));
    fixed_epoch.fetch_add(1);
    seed_fixed.store(true, std::memory_order_release);
}

fixed_rng_seed::~fixed_rng_seed() {
    fixed_seed.store(previous_seed_);
    fixed_rule.store(static_cast<int>(previous_rule_));
    fixed_epoch.fetch_add(1);
    seed_fixed.store(was_fixed_, std::memory_order_release);
}
