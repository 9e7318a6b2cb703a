// One annihilation run (~Y) + !(X * M) on 10^5-letter streams over 2 and 4 letters, by
// the operators and by the fused run of the crossed scoring, and its parts: the drive
// X * M, the inversion, and the thinning.
#include <benchmark/benchmark.h>
#include <gsl/gsl_rng.h>

#include <cstdint>
#include <vector>

#include "automata/pfsa.h"
#include "foundation/annihilation_run.h"
#include "foundation/symbolic_string.h"

namespace {

constexpr std::size_t kLength = 100000;
constexpr int kStates = 8;

// Letters 0 … k−1 from a fixed-seed generator, so every run sees the same streams.
Symbolic_string_ random_stream(std::uint32_t k, unsigned long seed) {
    gsl_rng* r = gsl_rng_alloc(gsl_rng_mt19937);
    gsl_rng_set(r, seed);
    std::vector<symbol> s(kLength);
    for (auto& x : s) x = symbol(static_cast<std::uint32_t>(gsl_rng_uniform_int(r, k)));
    gsl_rng_free(r);
    return Symbolic_string_(s, k);
}

// A candidate of the crossed inference: kStates states over the source's k letters, each
// state with a probability row over the target's k letters; one transition in 8 is −1.
PFSA candidate(std::uint32_t k) {
    gsl_rng* r = gsl_rng_alloc(gsl_rng_mt19937);
    gsl_rng_set(r, 11);
    PFSA m;
    for (int q = 0; q < kStates; ++q) {
        std::vector<double> row(k);
        double total = 0;
        for (double& p : row) total += (p = gsl_rng_uniform_pos(r));
        for (double& p : row) p /= total;
        m.pit[q] = row;
        for (std::uint32_t x = 0; x < k; ++x)
            m.aut[q][symbol(x)] = gsl_rng_uniform_int(r, 8) == 0
                                      ? -1
                                      : static_cast<int>(gsl_rng_uniform_int(r, kStates));
    }
    gsl_rng_free(r);
    return m;
}

void BM_AnnihilationRun(benchmark::State& state) {
    const auto k = static_cast<std::uint32_t>(state.range(0));
    const Symbolic_string_ x = random_stream(k, 1);
    const Symbolic_string_ y = random_stream(k, 2);
    const PFSA m = candidate(k);
    for (auto _ : state) {
        Symbolic_string_ run = (~y) + !(x * m);
        benchmark::DoNotOptimize(run.seq.data());
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

void BM_FusedAnnihilationRun(benchmark::State& state) {
    const auto k = static_cast<std::uint32_t>(state.range(0));
    const Symbolic_string_ x = random_stream(k, 1);
    const Symbolic_string_ y = random_stream(k, 2);
    const PFSA m = candidate(k);
    annihilation_run run(m, x, y);
    for (auto _ : state) {
        const Symbolic_string_& sum = run.next();
        benchmark::DoNotOptimize(sum.seq.data());
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

void BM_Drive(benchmark::State& state) {
    const auto k = static_cast<std::uint32_t>(state.range(0));
    const Symbolic_string_ x = random_stream(k, 1);
    const PFSA m = candidate(k);
    for (auto _ : state) {
        Symbolic_string_ out = x * m;
        benchmark::DoNotOptimize(out.seq.data());
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

void BM_Inversion(benchmark::State& state) {
    const auto k = static_cast<std::uint32_t>(state.range(0));
    const Symbolic_string_ x = random_stream(k, 1);
    for (auto _ : state) {
        Symbolic_string_ out = !x;
        benchmark::DoNotOptimize(out.seq.data());
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

void BM_Thinning(benchmark::State& state) {
    const auto k = static_cast<std::uint32_t>(state.range(0));
    const Symbolic_string_ y = random_stream(k, 2);
    for (auto _ : state) {
        Symbolic_string_ out = ~y;
        benchmark::DoNotOptimize(out.seq.data());
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

BENCHMARK(BM_AnnihilationRun)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FusedAnnihilationRun)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Drive)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Inversion)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Thinning)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
