// The stream operations one letter and one draw at a time, as they were before the
// operations took several decisions from one generator output: the reference that the
// distribution tests hold the fast paths against. Every operation draws from the
// generator it is given, which runs on from call to call.
#pragma once

#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "automata/pfsa.h"
#include "foundation/symbolic_string.h"
#include "foundation/walk_rules.h"

namespace reference {

// One uniform integer below k per letter; the letter is kept when the draw equals it.
inline Symbolic_string_ thin(const Symbolic_string_& s, gsl_rng* r) {
    const std::uint32_t k = s.alphabet_size;
    std::vector<symbol> kept;
    if (k == 0) return Symbolic_string_(kept, k);
    for (const symbol x : s.seq)
        if (gsl_rng_uniform_int(r, k) == x.value) kept.push_back(x);
    return Symbolic_string_(kept, k);
}

inline Symbolic_string_ agree(const Symbolic_string_& a, const Symbolic_string_& b) {
    std::vector<symbol> out;
    for (std::size_t i = 0; i < std::min(a.seq.size(), b.seq.size()); ++i)
        if (a.seq[i] == b.seq[i]) out.push_back(a.seq[i]);
    return Symbolic_string_(out, a.alphabet_size);
}

// k − 1 thinnings, then per position the one letter none of them holds.
inline Symbolic_string_ invert(const Symbolic_string_& s, gsl_rng* r) {
    const std::uint32_t k = s.alphabet_size;
    if (k == 0) return Symbolic_string_(std::vector<symbol>(), 0);
    if (k == 1) return Symbolic_string_(std::vector<symbol>(s.seq.size()), 1);
    std::vector<std::vector<symbol>> copies;
    for (std::uint32_t i = 0; i + 1 < k; ++i) copies.push_back(thin(s, r).seq);
    std::size_t m = copies.front().size();
    for (const auto& c : copies) m = std::min(m, c.size());
    std::vector<symbol> out;
    for (std::size_t t = 0; t < m; ++t) {
        std::vector<bool> present(k, true);
        for (const auto& c : copies) present[c[t].value] = false;
        if (std::count(present.begin(), present.end(), true) != 1) continue;
        out.push_back(symbol(static_cast<std::uint32_t>(
            std::find(present.begin(), present.end(), true) - present.begin())));
    }
    return Symbolic_string_(out, k);
}

// The walk on copies of the tables, whose lookups insert what is missing: an absent
// transition reads as next state 0 and an absent row as an empty one. The start state
// is the platform generator's, as in the operator.
inline Symbolic_string_ drive(const Symbolic_string_& s, const PFSA& model, gsl_rng* r) {
    aut_table aut = model.aut;
    pit_table pit = model.pit;
    const std::size_t k = pit[0].size();
    int q = random_start_state(aut.size());
    std::vector<symbol> out(s.seq.size());
    for (std::size_t j = 0; j < s.seq.size(); ++j) {
        const int t = aut[q][s.seq[j]];
        if (t == -1) continue;
        out[j] = draw_letter(pit[q], k, gsl_ran_flat(r, 0.0, 1.0));
        q = t;
    }
    return Symbolic_string_(out, static_cast<std::uint32_t>(k));
}

// The crossed inference's scoring loop: mean norm of `runs` sums (~target) + !(source *
// M), empty sums left out; the reflected norm with `use_gamma`, else the depth norm.
inline double mean_annihilation_norm(const PFSA& M, const Symbolic_string_& source,
                                     const Symbolic_string_& target, int runs, std::uint32_t depth,
                                     bool use_gamma, gsl_rng* r) {
    double total = 0.0;
    int counted = 0;
    for (int run = 0; run < runs; ++run) {
        const Symbolic_string_ driven = drive(source, M, r);
        const Symbolic_string_ inverted = invert(driven, r);
        const Symbolic_string_ thinned = thin(target, r);
        Symbolic_string_ sum = agree(thinned, inverted);
        if (sum.seq.empty()) continue;
        if (use_gamma)
            sum.get_reflected_norm(depth);
        else
            sum.get_norm(depth);
        total += sum.norm;
        ++counted;
    }
    return counted == 0 ? std::numeric_limits<double>::quiet_NaN() : total / counted;
}

}  // namespace reference
