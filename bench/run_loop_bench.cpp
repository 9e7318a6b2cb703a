// Parallel efficiency of the inference loop: six binary series (three of them driven by
// another at a lag, three independent), every ordered pair, delays 1 to 5 (150
// inferences), default inference parameters. Each iteration runs the loop on one thread
// and on eight; the counter `efficiency` is t(1) / (8 · t(8)), 1 when no core waits.
// The argument is the series length. Wall times on a loaded machine only bound the
// efficiency from below. Then the cost of one delayed target stream, and the peak memory
// of one inference over 10^6 values.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <sys/resource.h>

#include <chrono>
#include <random>

#include "driver/run.h"
#include "foundation/symbolic_string.h"

namespace {

constexpr int kThreads = 8;

series_list generated_series(std::size_t length) {
    std::mt19937 gen(11);  // fixed seed: the same series every run
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<std::vector<double>> values(6, std::vector<double>(length));
    for (std::size_t k = 0; k < 6; ++k) {
        for (std::size_t t = 0; t < length; ++t) {
            const bool driven = k % 2 == 1 && t >= k;
            values[k][t] =
                (driven ? values[k - 1][t - k] : 0.0) + noise(gen) * (driven ? 0.5 : 1.0);
        }
    }
    series_list series(6);
    for (std::size_t k = 0; k < 6; ++k)
        for (double v : values[k]) series[k].push_back(symbol(v < 0.0 ? 0 : 1));
    return series;
}

key_map every_pair() {
    key_map all;
    for (unsigned t = 0; t < 6; ++t)
        for (unsigned s = 0; s < 6; ++s)
            if (s != t) all[t].insert(s);
    return all;
}

double timed_loop(const series_list& series, const key_map& keymap, const gParam& params,
                  const run_settings& settings, int threads) {
    omp_set_num_threads(threads);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(run_loop(series, keymap, params, settings));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_RunLoopEfficiency(benchmark::State& state) {
    const series_list series = generated_series(static_cast<std::size_t>(state.range(0)));
    const key_map all = every_pair();
    gParam params("", 5);
    params.NUM_EACH = 25;  // the driver's built-in repeats
    run_settings settings;
    settings.first_delay = 1;
    settings.last_delay = 5;
    settings.progress_bar = false;
    double one = 0.0, many = 0.0;
    for (auto _ : state) {
        const double t1 = timed_loop(series, all, params, settings, 1);
        const double t8 = timed_loop(series, all, params, settings, kThreads);
        one += t1;
        many += t8;
        state.SetIterationTime(t8);
    }
    state.counters["seconds_1_thread"] = one / static_cast<double>(state.iterations());
    state.counters["seconds_8_threads"] = many / static_cast<double>(state.iterations());
    state.counters["efficiency"] = one / (kThreads * many);
}
BENCHMARK(BM_RunLoopEfficiency)
    ->ArgName("length")
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

// What building the delayed target stream costs per inference (it is built per item
// rather than shared between the sources of one target): next to the inference's
// seconds it is negligible.
void BM_DelayedTargetStream(benchmark::State& state) {
    const series_list series = generated_series(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const Symbolic_string_ target(delayed_target(series[1], 3));
        benchmark::DoNotOptimize(target.seq.data());
    }
}
BENCHMARK(BM_DelayedTargetStream)->ArgName("length")->Arg(5000)->Unit(benchmark::kMicrosecond);

// Peak memory of the loop's one inference over two series of 10^6 values (one thread, one
// tolerance, one repeat, depth 1): each stream should be held once inside the inference
// beside the series themselves, 4 MB a copy. The counter is the process's peak resident
// size, so run this case alone: --benchmark_filter=BM_OneInferencePeakMemory.
void BM_OneInferencePeakMemory(benchmark::State& state) {
    // Built as symbols directly, so that building them costs less memory than the inference.
    std::mt19937 gen(11);  // fixed seed: the same series every run
    std::bernoulli_distribution coin(0.5);
    series_list series(2, std::vector<symbol>(static_cast<std::size_t>(state.range(0))));
    for (std::size_t t = 0; t < series[0].size(); ++t) {
        series[0][t] = symbol(coin(gen) ? 1 : 0);
        series[1][t] = t > 0 && coin(gen) ? series[0][t - 1] : symbol(coin(gen) ? 1 : 0);
    }
    gParam params("", 1);
    params.NUM_EACH = 1;
    params.EPS_MIN_ = params.EPS_MAX_ = 0.05;
    run_settings settings;
    settings.first_delay = settings.last_delay = 1;
    settings.progress_bar = false;
    omp_set_num_threads(1);
    for (auto _ : state) benchmark::DoNotOptimize(run_loop(series, {{1, {0}}}, params, settings));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["stream_mb"] =
        static_cast<double>(series[0].size() * sizeof(symbol)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OneInferencePeakMemory)
    ->ArgName("length")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
