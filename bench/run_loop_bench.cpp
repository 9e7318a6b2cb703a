// Wall time of the parallel inference loop on one and on two threads: six binary series
// of 2·10^4 symbols (three of them driven by another at a lag, three independent), every
// ordered pair, delays 1 to 5, default inference parameters. The ratio of the two times
// is the loop's speed-up; the static split leaves a thread idle when its items cost less.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <random>

#include "driver/run.h"

namespace {

constexpr std::size_t series_length = 20000;

series_list generated_series() {
    std::mt19937 gen(11);  // fixed seed: the same series every run
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<std::vector<double>> values(6, std::vector<double>(series_length));
    for (std::size_t k = 0; k < 6; ++k) {
        for (std::size_t t = 0; t < series_length; ++t) {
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

void BM_RunLoop(benchmark::State& state) {
    static const series_list series = generated_series();
    key_map all;
    for (unsigned t = 0; t < 6; ++t)
        for (unsigned s = 0; s < 6; ++s)
            if (s != t) all[t].insert(s);
    gParam params("", 5);
    params.NUM_EACH = 25;  // the driver's built-in repeats
    run_settings settings;
    settings.first_delay = 1;
    settings.last_delay = 5;
    settings.progress_bar = false;
    omp_set_num_threads(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(run_loop(series, all, params, settings));
}
BENCHMARK(BM_RunLoop)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
