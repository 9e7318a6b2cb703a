// One crossed inference with the tool's defaults (49 tolerances, NUM_EACH 25,
// EVALUATION_DEPTH 5, delay 1) on two binary streams of 10^4 and 10^5 letters where the
// target copies the source one step later with 20% of its letters redrawn. One iteration
// per case, so `valgrind --tool=callgrind` counts exactly one inference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "automata/gparam.h"
#include "automata/morvane_x.h"

namespace {

constexpr std::uint32_t data_seed = 4711;  // fixed data; the inference's own draws use the clock

struct stream_pair {
    std::vector<symbol> source;
    std::vector<symbol> target;
};

stream_pair dependent_streams(std::size_t length) {
    std::mt19937 generator(data_seed);
    std::bernoulli_distribution letter(0.5);
    std::bernoulli_distribution redraw(0.2);
    stream_pair s{std::vector<symbol>(length), std::vector<symbol>(length)};
    for (std::size_t t = 0; t < length; ++t) {
        s.source[t] = symbol(letter(generator));
        const bool copy = t > 0 && !redraw(generator);
        s.target[t] = copy ? s.source[t - 1] : symbol(letter(generator));
    }
    return s;
}

gParam tool_defaults() {
    gParam p("no-such-config-file.cfg", 5);
    p.NUM_EACH = 25;
    return p;
}

// Candidates that reach the scoring: a state and a row that predicts something.
std::size_t scored_candidates(const morvane_x& m) {
    std::size_t n = 0;
    for (std::size_t b = 0; b < m.Aut.size(); ++b) {
        bool predicts = false;
        for (const auto& row : m.Pit[b])
            for (const double p : row.second) predicts = predicts || p > 0.0;
        n += !m.Aut[b].empty() && predicts;
    }
    return n;
}

void BM_CrossedInference(benchmark::State& state) {
    const stream_pair s = dependent_streams(static_cast<std::size_t>(state.range(0)));
    const Symbolic_string_ source(s.source);
    const Symbolic_string_ target(s.target);
    const gParam params = tool_defaults();
    for (auto _ : state) {
        const morvane_x m(source, target, params);
        std::size_t largest = 0;
        for (const aut_table& a : m.Aut) largest = std::max(largest, a.size());
        state.counters["candidates"] = static_cast<double>(m.Aut.size());
        state.counters["scored"] = static_cast<double>(scored_candidates(m));
        state.counters["tolerances"] =
            static_cast<double>(std::set<double>(m.Eps.begin(), m.Eps.end()).size());
        state.counters["largest_states"] = static_cast<double>(largest);
        state.counters["words"] = static_cast<double>(m.Phi.size());
        state.counters["gamma"] = m.gamma;
        state.counters["states"] = static_cast<double>(m.model.aut.size());
    }
}

BENCHMARK(BM_CrossedInference)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
