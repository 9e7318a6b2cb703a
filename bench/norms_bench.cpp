// Cost of the deviation norms as the inference pays it: the depth norm and the reflected
// norm at depth 5 on a fresh copy (empty memos) of a 10^5-letter stream over 2 and 4
// letters, with the level norm for comparison. The copy of the letters is timed too.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "foundation/symbolic_string.h"

namespace {

constexpr std::size_t kLetters = 100000;
constexpr std::uint32_t kDepth = 5;

// Independent uniform letters over k; the seed is fixed so every run measures one stream.
const Symbolic_string_& stream_over(std::uint32_t k) {
    static std::vector<Symbolic_string_> streams(5);
    Symbolic_string_& s = streams[k];
    if (s.seq.empty()) {
        std::mt19937 gen(7 + k);
        std::uniform_int_distribution<std::uint32_t> letter(0, k - 1);
        std::vector<symbol> letters(kLetters);
        for (symbol& x : letters) x = letter(gen);
        s = Symbolic_string_(letters, k);
    }
    return s;
}

template <void (Symbolic_string_::*Norm)(std::uint32_t)>
void BM_Norm(benchmark::State& state) {
    const Symbolic_string_& source = stream_over(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        Symbolic_string_ s(source);  // fresh memos, as every caller uses
        (s.*Norm)(kDepth);
        benchmark::DoNotOptimize(s.norm);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLetters));
}

void BM_DepthNorm(benchmark::State& state) { BM_Norm<&Symbolic_string_::get_norm>(state); }
void BM_ReflectedNorm(benchmark::State& state) {
    BM_Norm<&Symbolic_string_::get_reflected_norm>(state);
}
void BM_LevelNorm(benchmark::State& state) { BM_Norm<&Symbolic_string_::get_norm_new>(state); }

BENCHMARK(BM_DepthNorm)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReflectedNorm)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelNorm)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
