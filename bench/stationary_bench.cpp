// The stationary distribution of synchronous products of two random automata (100 and
// 900 states, 10^4 products each), serial and with one parallel region per product,
// against the dense N³ product; and the likelihood distance of 50 sequences of 10^4
// symbols under the reference chains.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "automata/likelihood_distance.h"
#include "automata/pfsa.h"

namespace {

constexpr unsigned kSymbols = 2;

struct tables {
    pit_table pit;
    aut_table aut;
};

// `states` states over kSymbols symbols with random targets and rows, from `seed`.
tables random_tables(int states, unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> target(0, states - 1);
    std::uniform_real_distribution<double> weight(0.05, 1.0);
    tables t;
    for (int i = 0; i < states; ++i) {
        std::vector<double> row(kSymbols);
        double total = 0.0;
        for (unsigned s = 0; s < kSymbols; ++s) {
            t.aut[i][symbol(s)] = target(engine);
            total += row[s] = weight(engine);
        }
        for (double& p : row) p /= total;
        t.pit[i] = row;
    }
    return t;
}

// Synchronous product: state a·N_B + b moves on s to (A's next, B's next), with the
// normalised product of both rows; each row of PI holds at most kSymbols non-zeros.
tables product(const tables& a, const tables& b) {
    tables t;
    const int nb = static_cast<int>(b.aut.size());
    for (const auto& [i, arow] : a.aut)
        for (const auto& [j, brow] : b.aut) {
            std::vector<double> row(kSymbols);
            double total = 0.0;
            for (unsigned s = 0; s < kSymbols; ++s) {
                t.aut[i * nb + j][symbol(s)] = arow.at(symbol(s)) * nb + brow.at(symbol(s));
                total += row[s] = a.pit.at(i)[s] * b.pit.at(j)[s];
            }
            for (double& p : row) p /= total;
            t.pit[i * nb + j] = row;
        }
    return t;
}

PFSA product_automaton(int side) {
    const tables t = product(random_tables(side, 1), random_tables(side, 2));
    return PFSA(t.pit, t.aut, 0, 0);
}

int side_of(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

void BM_StationarySerial(benchmark::State& state) {
    PFSA m = product_automaton(side_of(state));
    for (auto _ : state) {
        m.gen_Stationary();
        benchmark::DoNotOptimize(m.Stationary.data());
    }
    state.counters["states"] = static_cast<double>(m.aut.size());
}

void BM_StationaryParallel(benchmark::State& state) {
    PFSA m = product_automaton(side_of(state));
    PFSA serial = product_automaton(side_of(state));
    serial.gen_Stationary();
    for (auto _ : state) {
        m.gen_Stationary(10000);
        benchmark::DoNotOptimize(m.Stationary.data());
    }
    state.counters["states"] = static_cast<double>(m.aut.size());
    state.counters["same_bits_as_serial"] = m.Stationary == serial.Stationary ? 1 : 0;
}

// The stated products written densely (N³ multiply-adds each), over `range(1)` products
// only: multiply by 10^4 / range(1) for the cost of the full average.
void BM_DenseProducts(benchmark::State& state) {
    PFSA m = product_automaton(side_of(state));
    m.gen_PI();
    const std::size_t n = m.PI.size();
    const auto products = static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        std::vector<std::vector<double>> M(n, std::vector<double>(n, 0.0)), next = M;
        for (std::size_t i = 0; i < n; ++i) M[i][i] = 1.0;
        for (unsigned t = 0; t < products; ++t) {
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j) {
                    double s = 0.0;
                    for (std::size_t k = 0; k < n; ++k) s += M[i][k] * m.PI[k][j];
                    next[i][j] = s;
                }
            M.swap(next);
        }
        benchmark::DoNotOptimize(M[0].data());
    }
    state.counters["states"] = static_cast<double>(n);
    state.counters["products"] = products;
}

std::vector<std::vector<symbol>> random_sequences(std::size_t count, std::size_t length,
                                                  unsigned k) {
    std::mt19937 engine(7);
    std::uniform_int_distribution<unsigned> pick(0, k - 1);
    std::vector<std::vector<symbol>> seqs(count, std::vector<symbol>(length));
    for (auto& seq : seqs)
        for (symbol& x : seq) x = symbol(pick(engine));
    return seqs;
}

// Four reference chains over c symbols (c, c², c and 2c states).
void BM_LikelihoodDistance(benchmark::State& state) {
    const auto c = static_cast<unsigned>(state.range(0));
    std::vector<std::vector<symbol>> seqs = random_sequences(50, 10000, c);
    for (auto _ : state) {
        const distance_table d = llk_distance(seqs, {});
        benchmark::DoNotOptimize(d.size());
    }
    state.counters["symbols"] = c;
}

}  // namespace

BENCHMARK(BM_StationarySerial)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StationaryParallel)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DenseProducts)
    ->Args({10, 10000})
    ->Args({30, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_LikelihoodDistance)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
