// Cost of the farthest-pair embedding of a 1000 × 1000 distance matrix: points in 3
// dimensions (three true axes, then rounding noise) and in 1000 dimensions (about n − 1
// axes, the O(n³) case). Reports the axes found and the memory per cell of the caller's
// `distance_table` and of the embedding's working matrix.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <random>
#include <vector>

#include "foundation/metric_embedding.h"

namespace {

constexpr std::size_t kItems = 1000;

// Euclidean distances of kItems uniform points in `dims` dimensions, from a fixed seed.
distance_table point_distances(std::size_t dims) {
    std::mt19937 gen(5 + static_cast<unsigned>(dims));
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<std::vector<double>> p(kItems, std::vector<double>(dims));
    for (auto& point : p)
        for (double& c : point) c = uniform(gen);
    distance_table d;
    for (std::uint32_t i = 0; i < kItems; ++i) {
        auto& row = d[i];
        for (std::uint32_t j = 0; j < kItems; ++j) {
            double s = 0.0;
            for (std::size_t c = 0; c < dims; ++c) s += (p[i][c] - p[j][c]) * (p[i][c] - p[j][c]);
            row.emplace_hint(row.end(), j, std::sqrt(s));
        }
    }
    return d;
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

void BM_Embedding(benchmark::State& state) {
    const std::size_t before = heap_in_use();
    const distance_table d = point_distances(static_cast<std::size_t>(state.range(0)));
    const double cells = static_cast<double>(kItems * kItems);
    state.counters["table_bytes_per_cell"] = static_cast<double>(heap_in_use() - before) / cells;
    state.counters["working_bytes_per_cell"] = sizeof(double);
    for (auto _ : state) {
        const Sippl_embed e(&d);
        benchmark::DoNotOptimize(e.num_axes);
        state.counters["axes"] = e.num_axes;
    }
}

BENCHMARK(BM_Embedding)->Arg(3)->Arg(1000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
