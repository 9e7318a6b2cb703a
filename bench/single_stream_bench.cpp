// Single-stream and multi-stream inference on 10^5 letters of the golden-mean process,
// one benchmark per selection: the built-in annihilation selections (depth norm of the
// one stream, plain norm of the first of four), the derivative-distance selections with
// the gParam defaults (49 tolerances, 10^5 generated letters, depth 5, one run), and the
// joined and per-stream depth norms of the multi-stream vectors constructor.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "automata/gparam.h"
#include "automata/morvane.h"
#include "automata/morvane_multistream.h"

namespace {

constexpr std::size_t length = 100000;
constexpr std::uint32_t data_seed = 4711;  // fixed data; the inference's own draws use the clock

// After a 0 the next letter is 0 or 1 with probability 1/2; after a 1 it is 0.
std::vector<symbol> golden_mean() {
    std::mt19937 generator(data_seed);
    std::bernoulli_distribution one(0.5);
    std::vector<symbol> out;
    bool after_one = false;
    while (out.size() < length) {
        const bool emit_one = !after_one && one(generator);
        out.push_back(symbol(emit_one ? 1 : 0));
        after_one = emit_one;
    }
    return out;
}

std::vector<std::vector<symbol>> four_parts(const std::vector<symbol>& s) {
    std::vector<std::vector<symbol>> parts;
    const std::size_t n = s.size() / 4;
    for (std::size_t i = 0; i < 4; ++i)
        parts.emplace_back(s.begin() + i * n, s.begin() + (i + 1) * n);
    return parts;
}

gParam defaults() { return gParam("no-such-config-file.cfg", 5); }

void report(benchmark::State& state, const morvane& m) {
    state.counters["candidates"] = static_cast<double>(m.Aut.size());
    state.counters["words"] = static_cast<double>(m.Phi.size());
    state.counters["states"] = static_cast<double>(m.model.aut.size());
    state.counters["ann_err"] = m.ann_err;
}

void BM_SingleBuiltinAnnihilation(benchmark::State& state) {
    const std::vector<symbol> s = golden_mean();
    for (auto _ : state) {
        const morvane m(s, 2);
        report(state, m);
    }
}

void BM_SingleDerivativeDistance(benchmark::State& state) {
    const Symbolic_string_ s(golden_mean());
    const gParam p = defaults();
    for (auto _ : state) {
        const morvane m(s, p);
        report(state, m);
    }
}

void BM_MultiBuiltinPlainNorm(benchmark::State& state) {
    const auto parts = four_parts(golden_mean());
    for (auto _ : state) {
        const morvane_multistream m(parts, 2);
        report(state, m);
    }
}

void BM_MultiDerivativeDistance(benchmark::State& state) {
    std::vector<Symbolic_string_> parts;
    for (const auto& p : four_parts(golden_mean())) parts.emplace_back(p);
    const gParam p = defaults();
    for (auto _ : state) {
        const morvane_multistream m(parts, p);
        report(state, m);
    }
}

void BM_MultiVectors(benchmark::State& state) {
    const auto parts = four_parts(golden_mean());
    gParam p = defaults();
    p.EXTREMELY_SHORT_ = state.range(0) != 0;
    for (auto _ : state) {
        const morvane_multistream m(parts, p);
        report(state, m);
    }
}

BENCHMARK(BM_SingleBuiltinAnnihilation)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SingleDerivativeDistance)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MultiBuiltinPlainNorm)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MultiDerivativeDistance)->Unit(benchmark::kMillisecond)->Iterations(3);
// 1: joined streams (EXTREMELY_SHORT_), 0: mean of the per-stream norms.
BENCHMARK(BM_MultiVectors)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
