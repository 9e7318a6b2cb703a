// Exact draws from the raw bits of a generator's outputs: how many uniform bits one
// output carries, and the integer form of comparing a uniform in [0, 1) with a
// threshold. With them one output serves many keep-or-drop or letter decisions.
#pragma once

#include <gsl/gsl_rng.h>

#include <cmath>
#include <cstdint>

// b when the generator's outputs are uniform over 0 … 2^b − 1 with 1 ≤ b ≤ 32, so each
// of their b bits is an independent fair bit; 0 for any other range.
inline unsigned output_bits(const gsl_rng* r) {
    if (gsl_rng_min(r) != 0) return 0;
    const unsigned long max = gsl_rng_max(r);
    for (unsigned b = 1; b <= 32; ++b)
        if (max == (1ul << b) - 1) return b;
    return 0;
}

// True when the generator's uniform double is exactly its 32-bit output divided by 2^32
// (so gsl_rng_uniform and gsl_ran_flat(r, 0, 1) give raw · 2^−32): the 32-bit
// Mersenne Twister. Other types keep the double comparison.
inline bool uniform_is_raw_over_2_32(const gsl_rng* r) { return r->type == gsl_rng_mt19937; }

// The number of 32-bit outputs r with r · 2^−32 ≤ s, in 0 … 2^32. So for a uniform
// u = r · 2^−32, `s < u` holds exactly when r ≥ uniform_threshold(s). Scaling by 2^32
// is exact in double arithmetic; s must not be NaN.
inline std::uint64_t uniform_threshold(double s) {
    constexpr double two_32 = 4294967296.0;
    if (s < 0.0) return 0;
    if (s >= 1.0) return std::uint64_t{1} << 32;
    return static_cast<std::uint64_t>(std::floor(s * two_32)) + 1;
}
