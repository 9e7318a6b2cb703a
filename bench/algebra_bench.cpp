// Speed of the automaton algebra: the projection `operator>>` (10000 products of the
// synchronous product's N_A·N_B-state matrix) and the combination `operator+`
// (synchronous products, restriction and repeated state merging).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "automata/pfsa.h"

namespace {

// A complete automaton of `states` states over `letters` symbols with random targets
// and rows, reproducible from `seed`.
PFSA random_automaton(int states, int letters, unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> target(0, states - 1);
    std::uniform_real_distribution<double> weight(0.05, 1.0);
    pit_table pit;
    aut_table aut;
    for (int i = 0; i < states; ++i) {
        std::vector<double> row(letters);
        double total = 0.0;
        for (int s = 0; s < letters; ++s) {
            aut[i][symbol(static_cast<std::uint32_t>(s))] = target(engine);
            total += row[s] = weight(engine);
        }
        for (double& p : row) p /= total;
        pit[i] = row;
    }
    return PFSA(pit, aut);
}

void BM_Projection(benchmark::State& state) {
    const int states = static_cast<int>(state.range(0));
    PFSA a = random_automaton(states, 2, 1);
    PFSA b = random_automaton(states, 2, 2);
    for (auto _ : state) {
        std::unique_ptr<PFSA> projected(a >> b);
        benchmark::DoNotOptimize(projected->pit);
    }
}
BENCHMARK(BM_Projection)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond);

// Rows drawn from three prototypes, so that the joint rows coincide and the merging
// runs many rounds.
void cluster_rows(PFSA& m) {
    const std::vector<std::vector<double>> prototypes = {{0.1, 0.9}, {0.5, 0.5}, {0.8, 0.2}};
    for (auto& [state, row] : m.pit) row = prototypes[state % prototypes.size()];
}

// Second argument 1: clustered rows.
void BM_Combination(benchmark::State& state) {
    const int states = static_cast<int>(state.range(0));
    PFSA a = random_automaton(states, 2, 3);
    PFSA b = random_automaton(states, 2, 4);
    if (state.range(1) != 0) {
        cluster_rows(a);
        cluster_rows(b);
    }
    std::size_t result_states = 0;
    for (auto _ : state) {
        std::unique_ptr<PFSA> combined(a + b);
        result_states = combined->aut.size();
        benchmark::DoNotOptimize(combined->pit);
    }
    state.counters["states"] = static_cast<double>(result_states);
}
BENCHMARK(BM_Combination)->Args({20, 0})->Args({20, 1})->Unit(benchmark::kMillisecond);

}  // namespace
