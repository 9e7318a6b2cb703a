// Cost of the deviation norms as the inference pays it: the depth norm and the reflected
// norm at depth 5 on a fresh copy (empty memos) of a stream over 2 and 4 letters, 2500
// and 25000 letters long, with the level norm for comparison; the copy of the letters and
// the release of the tables are timed too. The fresh norms give the same values straight
// from the letters, without a copy or a table. Each case runs a fixed number of iterations,
// so instruction counts under callgrind divide evenly into a cost per call.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "foundation/symbolic_string.h"

namespace {

constexpr std::uint32_t kDepth = 5;
constexpr int kIterations = 20;

// Independent uniform letters over k; the seed is fixed so every run measures one stream.
// Kept out of line so that its one-time cost can be told apart in a profile.
[[gnu::noinline]] const Symbolic_string_& stream_over(std::uint32_t k, std::size_t length) {
    static std::map<std::pair<std::uint32_t, std::size_t>, Symbolic_string_> streams;
    Symbolic_string_& s = streams[{k, length}];
    if (s.seq.empty()) {
        std::mt19937 gen(7 + k);
        std::uniform_int_distribution<std::uint32_t> letter(0, k - 1);
        std::vector<symbol> letters(length);
        for (symbol& x : letters) x = letter(gen);
        s = Symbolic_string_(letters, k);
    }
    return s;
}

template <void (Symbolic_string_::*Norm)(std::uint32_t)>
void BM_Norm(benchmark::State& state) {
    const auto k = static_cast<std::uint32_t>(state.range(0));
    const auto length = static_cast<std::size_t>(state.range(1));
    const Symbolic_string_& source = stream_over(k, length);
    for (auto _ : state) {
        Symbolic_string_ s(source);  // fresh memos, as every caller uses
        (s.*Norm)(kDepth);
        benchmark::DoNotOptimize(s.norm);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(length));
}

void BM_DepthNorm(benchmark::State& state) { BM_Norm<&Symbolic_string_::get_norm>(state); }
void BM_ReflectedNorm(benchmark::State& state) {
    BM_Norm<&Symbolic_string_::get_reflected_norm>(state);
}
void BM_LevelNorm(benchmark::State& state) { BM_Norm<&Symbolic_string_::get_norm_new>(state); }

// The fresh norms: the same values without a copy or a table, straight from the letters.
template <double (Symbolic_string_::*Norm)(std::uint32_t) const>
void BM_FreshNorm(benchmark::State& state) {
    const auto k = static_cast<std::uint32_t>(state.range(0));
    const auto length = static_cast<std::size_t>(state.range(1));
    const Symbolic_string_& source = stream_over(k, length);
    for (auto _ : state) benchmark::DoNotOptimize((source.*Norm)(kDepth));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(length));
}

void BM_FreshDepthNorm(benchmark::State& state) {
    BM_FreshNorm<&Symbolic_string_::fresh_norm>(state);
}
void BM_FreshReflectedNorm(benchmark::State& state) {
    BM_FreshNorm<&Symbolic_string_::fresh_reflected_norm>(state);
}

void cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"k", "n"});
    for (int k : {2, 4})
        for (int n : {2500, 25000}) b->Args({k, n});
    b->Iterations(kIterations)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_DepthNorm)->Apply(cases);
BENCHMARK(BM_ReflectedNorm)->Apply(cases);
BENCHMARK(BM_LevelNorm)->Apply(cases);
BENCHMARK(BM_FreshDepthNorm)->Apply(cases);
BENCHMARK(BM_FreshReflectedNorm)->Apply(cases);

}  // namespace
