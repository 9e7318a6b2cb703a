// Cost of the distance matrices between stream sets: 100 streams of 10^4 uniform letters,
// every ordered pair (10^4 cells) with one run per cell, for the letter-histogram and the
// reflected norm (depth 3), over 2 and 4 letters, embedding included. Reports the time per
// run (one inversion, one agreement and one norm) and the memory per cell of `distances`.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <random>
#include <vector>

#include "foundation/stream_set.h"

namespace {

constexpr std::size_t kStreams = 100;
constexpr std::size_t kLetters = 10000;
constexpr unsigned kDepth = 3;
constexpr unsigned kRuns = 1;

// Fixed seeds, so every run measures the same streams.
std::vector<Symbolic_string_> stream_set(std::uint32_t k) {
    std::mt19937 gen(11 + k);
    std::uniform_int_distribution<std::uint32_t> letter(0, k - 1);
    std::vector<Symbolic_string_> S;
    for (std::size_t i = 0; i < kStreams; ++i) {
        std::vector<symbol> letters(kLetters);
        for (symbol& x : letters) x = letter(gen);
        S.emplace_back(letters, k);
    }
    return S;
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

template <bool Reflected>
void BM_AllPairs(benchmark::State& state) {
    const std::vector<Symbolic_string_> S = stream_set(static_cast<std::uint32_t>(state.range(0)));
    double bytes_per_cell = 0.0;
    std::chrono::duration<double, std::micro> elapsed{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::size_t before = heap_in_use();
        const Set_symbolic_string_ set =
            Reflected ? Set_symbolic_string_(S, kRuns, kDepth) : Set_symbolic_string_(S, kRuns);
        const std::size_t after = heap_in_use();
        elapsed += std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(set.num_axes);
        // Measured with the embedding's coordinates also held: num_axes rows of n cells.
        const double cells = static_cast<double>(kStreams * kStreams + set.num_axes * kStreams);
        bytes_per_cell = static_cast<double>(after - before) / cells;
        state.counters["axes"] = set.num_axes;
    }
    const double runs = static_cast<double>(kStreams * kStreams * kRuns);
    state.counters["run_us"] = elapsed.count() / (runs * static_cast<double>(state.iterations()));
    state.counters["bytes_per_cell"] = bytes_per_cell;
}

void BM_HistogramDistances(benchmark::State& state) { BM_AllPairs<false>(state); }
void BM_ReflectedDistances(benchmark::State& state) { BM_AllPairs<true>(state); }

BENCHMARK(BM_HistogramDistances)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_ReflectedDistances)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
