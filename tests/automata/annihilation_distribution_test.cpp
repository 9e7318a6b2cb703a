// The crossed scoring's annihilation runs: the fused run equals the stream operators'
// composition under a fixed seed, and its annihilation error follows the same law as
// the one-draw-per-letter reference loop, with gamma unchanged.
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "automata/candidate_selection.h"
#include "automata/morvane_x.h"
#include "foundation/random_source.h"
#include "tests/foundation/distribution_checks.h"
#include "tests/foundation/stream_algebra_reference.h"

namespace {

using word = std::vector<symbol>;

constexpr std::uint32_t kDataSeed = 4711;           // the generated streams
constexpr unsigned long kSeamSeed = 20240611;       // the operators under the test seam
constexpr unsigned long kReferenceSeed = 19890305;  // the reference loop's generator

// A binary source and a target over k letters that copies the source's previous letter
// except for `noise` of its letters, redrawn from all k. Its candidates at the
// tolerances used here have at most two states, so every drive starts in state 0.
struct stream_pair {
    Symbolic_string_ source;
    Symbolic_string_ target;
};

stream_pair dependent_streams(std::size_t n, std::uint32_t k, double noise) {
    std::mt19937 generator(kDataSeed);
    std::uniform_int_distribution<std::uint32_t> bit(0, 1);
    std::uniform_int_distribution<std::uint32_t> letter(0, k - 1);
    std::bernoulli_distribution redraw(noise);
    word x(n), y(n);
    for (std::size_t t = 0; t < n; ++t) {
        x[t] = symbol(bit(generator));
        const bool copy = t > 0 && !redraw(generator);
        y[t] =
            copy ? symbol(k > 2 ? x[t - 1].value + 1 : x[t - 1].value) : symbol(letter(generator));
    }
    return {Symbolic_string_(x, 2), Symbolic_string_(y, k)};
}

// One tolerance, so the sweep grows few candidates.
gParam one_tolerance(int runs, bool use_gamma, double eps = 0.05) {
    gParam p("no-such-config-file.cfg", 4);
    p.NUM_EACH = runs;
    p.USE_GAMMA = use_gamma;
    p.EPS_MIN_ = p.EPS_MAX_ = eps;
    return p;
}

struct composition_case {
    std::uint32_t k;
    bool use_gamma;
    double eps;
};

// The fused run takes the same draws in the same order as the operators (a drive, the
// inversion's thinnings, the target's thinning), so from one seeded start the candidates'
// runs give the same sums: with one run each, ann_err is the selected candidate's sum's
// norm bit for bit. Other alphabets are held to the operators in the stream algebra's
// own tests.
TEST(AnnihilationRun, EqualsTheOperatorsComposedFromTheSameSeed) {
    const std::vector<composition_case> cases = {{2, true, 0.05}, {2, false, 0.05}};
    for (const composition_case& c : cases) {
        const stream_pair s = dependent_streams(3000, c.k, 0.2);
        const fixed_rng_seed first(kSeamSeed, seed_rule::once);
        const morvane_x m(s.source, s.target, one_tolerance(1, c.use_gamma, c.eps));
        ASSERT_FALSE(m.model.aut.empty()) << "k = " << c.k;
        const fixed_rng_seed again(kSeamSeed, seed_rule::once);
        bool found = false;
        for (std::size_t b = 0; b < m.Aut.size(); ++b) {
            ASSERT_LE(m.Aut[b].size(), 2u) << "k = " << c.k;  // every drive starts in 0
            if (m.Aut[b].empty() || !candidate_selection::predicts_anything(m.Pit[b])) continue;
            PFSA M;
            M.aut = m.Aut[b];
            M.pit = m.Pit[b];
            Symbolic_string_ sum = (~s.target) + !(s.source * M);
            if (sum.seq.empty() || M.aut != m.model.aut || M.pit != m.model.pit) continue;
            if (c.use_gamma)
                sum.get_reflected_norm(4);
            else
                sum.get_norm(4);
            EXPECT_EQ(m.ann_err, sum.norm) << "k = " << c.k << ", gamma " << c.use_gamma;
            found = true;
        }
        EXPECT_TRUE(found) << "k = " << c.k;
    }
}

// ann_err of the one candidate over 300 inferences against 300 means of the reference
// loop, by the two-sample Kolmogorov–Smirnov test at level 0.001. Gamma does not
// depend on the runs: every inference gives the first one's value exactly.
TEST(AnnihilationRun, ErrorFollowsTheReferenceLoopsLawAndGammaIsUnchanged) {
    constexpr int samples = 300;
    constexpr int runs = 2;
    const stream_pair s = dependent_streams(3000, 2, 0.2);
    const gParam params = one_tolerance(runs, true);
    const fixed_rng_seed seed(kSeamSeed, seed_rule::once);
    std::vector<double> fast, slow;
    double gamma = 0.0;
    PFSA M;
    for (int i = 0; i < samples; ++i) {
        const morvane_x m(s.source, s.target, params);
        ASSERT_EQ(m.Aut.size(), 1u);
        ASSERT_EQ(m.model.aut.size(), 2u);
        if (i == 0) {
            gamma = m.gamma;
            M.aut = m.model.aut;
            M.pit = m.model.pit;
        }
        EXPECT_EQ(m.gamma, gamma);
        EXPECT_EQ(m.model.pit, M.pit);
        fast.push_back(m.ann_err);
    }
    gsl_rng* r = gsl_rng_alloc(gsl_rng_mt19937);
    gsl_rng_set(r, kReferenceSeed);
    for (int i = 0; i < samples; ++i)
        slow.push_back(reference::mean_annihilation_norm(M, s.source, s.target, runs,
                                                         params.EVALUATION_DEPTH, true, r));
    gsl_rng_free(r);
    EXPECT_GT(gamma, 0.3);
    EXPECT_LT(distribution_checks::ks_statistic(fast, slow),
              distribution_checks::ks_critical(0.001, samples, samples));
}

}  // namespace
