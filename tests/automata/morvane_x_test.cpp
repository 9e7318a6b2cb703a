// Crossed inference: crossed derivatives and probability tables, the selection by
// gamma and by mean state entropy, and degenerate inputs.
#include "automata/morvane_x.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using word = std::vector<symbol>;

// The inference parameters of the tool's defaults with a given number of runs.
gParam parameters(int runs, std::uint32_t depth = 5) {
    gParam p("no-such-config-file.cfg", depth);
    p.NUM_EACH = runs;
    return p;
}

// Letters drawn uniformly from 0 … k−1 by a generator with the given seed.
word uniform_letters(std::size_t n, std::uint32_t k, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<std::uint32_t> letter(0, k - 1);
    word out(n);
    for (symbol& s : out) s = symbol(letter(generator));
    return out;
}

// The target that copies the source one step later, Y[t] = X[t−1], as the driver
// hands it over at delay 1: the crossed derivative pairs the history ending at t−1
// with Y[t]. Y[0] has no source symbol before it and is drawn like the rest.
word copied_one_step_later(const word& source, std::uint32_t k, std::uint32_t seed) {
    word out(source.size());
    out[0] = uniform_letters(1, k, seed)[0];
    for (std::size_t t = 1; t < source.size(); ++t) out[t] = source[t - 1];
    return out;
}

Symbolic_string_ stream(const word& letters) { return Symbolic_string_(letters); }

word alternating(std::size_t n) {
    word out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(symbol(i % 2));
    return out;
}

// Named seeds of the generated streams.
constexpr std::uint32_t source_seed = 20240611;
constexpr std::uint32_t target_seed = 77;
constexpr std::size_t length = 10000;

void expect_no_selection(const morvane_x& m) {
    EXPECT_TRUE(m.model.aut.empty());
    EXPECT_TRUE(m.model.pit.empty());
    EXPECT_EQ(m.gamma, 0.0);
    EXPECT_EQ(m.ann_err, 1e6);
    EXPECT_EQ(m.best_score, 1e6);
    EXPECT_EQ(m.mrg_eps, 0.0);
}

TEST(MorvaneXDerivative, CountsTheTargetAfterEachSourceWord) {
    // min_len is 4: the last source symbol is never paired.
    morvane_x m(stream({0, 1, 1, 0, 1}), stream({1, 0, 0, 1}), parameters(1));
    m.getPhi({symbol(0)});
    m.getPhi({symbol(1)});
    EXPECT_EQ(m.min_len, 4u);
    EXPECT_EQ(m.Phi[{}], (letter_counts{{0, 2}, {1, 2}}));
    EXPECT_EQ(m.Datapin[{}][0], (std::vector<std::uint32_t>{0, 3}));
    EXPECT_EQ(m.Datapin[{}][1], (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(m.Phi[{symbol(0)}], (letter_counts{{0, 1}, {1, 0}}));
    EXPECT_EQ(m.Datapin[{symbol(0)}][1], (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(m.Phi[{symbol(1)}], (letter_counts{{0, 1}, {1, 1}}));
    EXPECT_EQ(m.Datapin[{symbol(1)}][0], (std::vector<std::uint32_t>{2}));
}

// An inference without candidates, then given `table` to estimate.
morvane_x tables_for(const word& source, const Symbolic_string_& target, const aut_table& table,
                     bool print_mismatch = true) {
    gParam p = parameters(1);
    p.EPS_MAX_ = 0.0;  // no sweep
    morvane_x m(stream(source), target, p, print_mismatch);
    m.no_model = false;
    m.Aut = {table};
    m.Eps = {0.01};
    return m;
}

const aut_table two_states = {{0, {{0, 1}, {1, -1}}}, {1, {{0, 0}, {1, 1}}}};

TEST(MorvaneXGetPit, TargetIndexAdvancesOnlyOnDefinedTransitions) {
    // From 0 the leading 1 is skipped, so state 0 counts Y[0] = 1, not Y[1].
    morvane_x m = tables_for({1, 0, 1, 1, 0}, stream({1, 0, 1}), two_states);
    testing::internal::CaptureStdout();
    m.getPit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(m.mismatched_candidates, 0u);
    ASSERT_EQ(m.Pit.size(), 1u);
    EXPECT_EQ(m.Pit[0].at(0), (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(m.Pit[0].at(1), (std::vector<double>{0.5, 0.5}));
}

// States the walks never count in are counted as mismatched and named on standard output
// only when printing is on; the tables are the same either way.
TEST(MorvaneXGetPit, EmptyTargetGivesEveryStateItsFillRow) {
    for (const bool print : {true, false}) {
        morvane_x m = tables_for({1, 0, 1, 1, 0}, Symbolic_string_(word{}, 2), two_states, print);
        testing::internal::CaptureStdout();
        m.getPit();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  print ? "EXCEPTION: aut and pit size mismatch\n" : "");
        EXPECT_EQ(m.mismatched_candidates, 1u) << print;
        EXPECT_EQ(m.Pit[0].at(0), (std::vector<double>{1.0, 0.0}));
        EXPECT_EQ(m.Pit[0].at(1), (std::vector<double>{0.5, 0.5}));
    }
}

TEST(MorvaneXGetPit, FillRowCountsSymbolsBeyondTheSourceAlphabet) {
    // Three target symbols over a two-symbol source: symbol 2 has no transition
    // entry, which counts as defined.
    morvane_x m = tables_for({0, 1}, Symbolic_string_(word{}, 3), {{0, {{0, -1}, {1, -1}}}});
    testing::internal::CaptureStdout();
    m.getPit();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m.Pit[0].at(0), (std::vector<double>{0.0, 0.0, 1.0}));
}

class MorvaneXCopyTarget : public testing::TestWithParam<std::uint32_t> {};

TEST_P(MorvaneXCopyTarget, SourceExplainsTargetAndNotTheOtherWayRound) {
    const std::uint32_t k = GetParam();
    const word x = uniform_letters(length, k, source_seed);
    const word y = copied_one_step_later(x, k, target_seed);
    const morvane_x forward(stream(x), stream(y), parameters(3));
    const morvane_x backward(stream(y), stream(x), parameters(3));
    // Each state fixes the next target symbol; only the walks' first steps are unsynchronised.
    EXPECT_GT(forward.gamma, 0.95) << "k = " << k;
    EXPECT_EQ(forward.model.aut.size(), k);
    // X[t] is independent of X up to t − 2; what remains is the in-sample fit of small
    // states (observed below 0.003 for these seeds; the bound leaves a wide margin).
    EXPECT_LT(backward.gamma, 0.05) << "k = " << k;
    EXPECT_GT(forward.gamma - backward.gamma, 0.8) << "k = " << k;
    EXPECT_LT(forward.ann_err, 1e6);
    EXPECT_GE(forward.mrg_eps, 0.001);
}

INSTANTIATE_TEST_SUITE_P(Alphabets, MorvaneXCopyTarget, testing::Values(2u, 3u));

// The streams handed over are held once: X and Y take their letters without a copy, and
// still hold them after the scoring, which reads them through the streams.
TEST(MorvaneXStreams, LettersAreTakenOverAndKeptThroughTheScoring) {
    const word x = uniform_letters(length, 2, source_seed);
    const word y = copied_one_step_later(x, 2, target_seed);
    Symbolic_string_ source(x);
    Symbolic_string_ target(y);
    const symbol* x_storage = source.seq.data();
    const symbol* y_storage = target.seq.data();
    const morvane_x m(std::move(source), std::move(target), parameters(3));
    EXPECT_GT(m.gamma, 0.95);  // the scoring ran and selected the copying model
    EXPECT_EQ(m.X, x);
    EXPECT_EQ(m.Y, y);
    EXPECT_EQ(m.X.data(), x_storage);
    EXPECT_EQ(m.Y.data(), y_storage);
}

TEST(MorvaneXIndependent, GammaNearZeroBothWays) {
    const word x = uniform_letters(length, 2, source_seed);
    const word y = uniform_letters(length, 2, target_seed);
    const morvane_x forward(stream(x), stream(y), parameters(3));
    const morvane_x backward(stream(y), stream(x), parameters(3));
    // Observed below 0.003 for these seeds; see the copy case for the bound.
    EXPECT_LT(forward.gamma, 0.05);
    EXPECT_LT(backward.gamma, 0.05);
}

TEST(MorvaneXMeanEntropy, SelectsWithoutGamma) {
    const word x = uniform_letters(length, 2, source_seed);
    gParam p = parameters(3);
    p.USE_GAMMA = false;
    const morvane_x m(stream(x), stream(copied_one_step_later(x, 2, target_seed)), p);
    EXPECT_EQ(m.gamma, 0.0);
    EXPECT_EQ(m.model.aut.size(), 2u);
    EXPECT_LT(m.mean_entropy, 0.01);
    EXPECT_LT(m.ann_err, 1e6);
    EXPECT_DOUBLE_EQ(m.best_score, m.ann_err * m.mean_entropy);
}

TEST(MorvaneXDegenerate, EmptyTargetSelectsNothing) {
    // The driver's empty delayed target: alphabet size 0, every annihilation sum empty.
    // Every candidate is left without counts: one line each by default, none when asked.
    for (const bool print : {true, false}) {
        testing::internal::CaptureStdout();
        const morvane_x m(stream(uniform_letters(500, 2, source_seed)), stream({}), parameters(3),
                          print);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(m.Y_alphabet_size, 0u);
        expect_no_selection(m);
        ASSERT_FALSE(m.Aut.empty());
        EXPECT_EQ(m.mismatched_candidates, m.Aut.size()) << print;
        std::string lines;
        for (std::size_t i = 0; print && i < m.Aut.size(); ++i)
            lines += "EXCEPTION: aut and pit size mismatch\n";
        EXPECT_EQ(out, lines) << print;
    }
}

// A target of one symbol, as a delay equal to the target's length leaves it: every
// candidate is left without counts and nothing is selected, as with no symbol at all.
TEST(MorvaneXDegenerate, OneSymbolTargetSelectsNothing) {
    for (const std::uint32_t letter : {0u, 1u}) {
        const morvane_x m(stream(uniform_letters(500, 2, source_seed)), stream({symbol(letter)}),
                          parameters(3), false);
        EXPECT_EQ(m.Y_alphabet_size, 1u);
        expect_no_selection(m);
        EXPECT_EQ(m.mismatched_candidates, m.Aut.size()) << letter;
    }
}

TEST(MorvaneXDegenerate, EmptySourceSelectsNothing) {
    const morvane_x m(stream({}), stream(uniform_letters(500, 2, target_seed)), parameters(3));
    EXPECT_TRUE(m.no_model);
    expect_no_selection(m);
}

TEST(MorvaneXDegenerate, ConstantTargetHasGammaZero) {
    const word x = uniform_letters(2000, 2, source_seed);
    const morvane_x m(stream(x), stream(word(2000, symbol(0))), parameters(3));
    EXPECT_EQ(m.gamma, 0.0);
    // With H_Y = 0 the score is the annihilation norm itself.
    if (!m.model.aut.empty()) {
        EXPECT_EQ(m.best_score, m.ann_err);
    }
}

TEST(MorvaneXDegenerate, NoRunsSelectNothing) {
    const word x = uniform_letters(2000, 2, source_seed);
    for (const int runs : {0, -3}) {
        const morvane_x m(stream(x), stream(copied_one_step_later(x, 2, target_seed)),
                          parameters(runs));
        EXPECT_FALSE(m.Aut.empty()) << runs;
        expect_no_selection(m);
    }
}

TEST(MorvaneXDegenerate, EmptySweepSelectsNothing) {
    const word x = uniform_letters(2000, 2, source_seed);
    gParam p = parameters(3);
    p.EPS_MAX_ = p.EPS_MIN_ / 2;
    const morvane_x m(stream(x), stream(copied_one_step_later(x, 2, target_seed)), p);
    EXPECT_TRUE(m.no_model);
    expect_no_selection(m);
}

TEST(MorvaneXDegenerate, RefusedStepSelectsNothing) {
    const word x = uniform_letters(2000, 2, source_seed);
    gParam p = parameters(3);
    p.EPS_STEP_ = 0.0;
    testing::internal::CaptureStderr();
    const morvane_x m(stream(x), stream(copied_one_step_later(x, 2, target_seed)), p);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("tolerance sweep refused"),
              std::string::npos);
    expect_no_selection(m);
}

// The synchronising word (0, 0) never occurs in an alternating source, so every
// tolerance yields the one-state table without transitions: its probability row is
// all zeros, it has learnt nothing about the target, and must not win with entropy 0.
TEST(MorvaneXLearntNothing, AllZeroRowsAreNeverSelected) {
    for (const bool use_gamma : {true, false}) {
        gParam p = parameters(3);
        p.SYN_PREF_LENGTH_ = 3;
        p.MIN_DEV_SYNC_SEARCH_ = -1.0;
        p.USE_GAMMA = use_gamma;
        testing::internal::CaptureStdout();
        const morvane_x m(stream(alternating(2000)), stream(uniform_letters(2000, 2, target_seed)),
                          p);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(m.Sync, (word{0, 0}));
        ASSERT_EQ(m.Aut.size(), 49u);
        EXPECT_EQ(m.Pit[0].at(0), (std::vector<double>{0.0, 0.0}));
        expect_no_selection(m);
        EXPECT_EQ(m.mean_entropy, 1e6);
    }
}

// The driver runs one inference per thread, each on its own streams; nothing but the
// platform generator is shared, so concurrent inferences give sound results.
TEST(MorvaneXConcurrency, InferencesOnSeveralThreadsAreIndependent) {
    constexpr int threads = 4;
    std::vector<double> gammas(threads, -1.0);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([i, &gammas] {
            const word x = uniform_letters(3000, 2, source_seed + i);
            const morvane_x m(stream(x), stream(copied_one_step_later(x, 2, target_seed)),
                              parameters(2, 3));
            gammas[i] = m.gamma;
        });
    }
    for (std::thread& t : workers) t.join();
    for (int i = 0; i < threads; ++i) EXPECT_GT(gammas[i], 0.95) << "thread " << i;
}

}  // namespace
