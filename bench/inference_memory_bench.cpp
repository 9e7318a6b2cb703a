// The peak memory of one crossed inference against the estimate the check before the loop
// makes of it (inference_bytes), at the extremes of the alphabet and of the length: each
// case runs in a child process, whose peak resident size grows by what the inference takes.
// Tool defaults (49 tolerances, depth 1, one repeat); independent uniform letters drawn from
// a fixed seed. The counters give the states the sweep founded, the measured peak, the
// estimate and their ratio, which must stay at 1 or above.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <vector>

#include "automata/gparam.h"
#include "automata/morvane_x.h"
#include "driver/work_limits.h"
#include "foundation/symbolic_string.h"

namespace {

constexpr std::uint32_t data_seed = 4711;  // fixed data; the inference's own draws use the clock

std::vector<symbol> uniform_letters(std::size_t length, std::uint32_t letters,
                                    std::mt19937& generator) {
    std::uniform_int_distribution<std::uint32_t> letter(0, letters - 1);
    std::vector<symbol> s(length);
    for (symbol& x : s) x = symbol(letter(generator));
    return s;
}

struct measured {
    long double peak_bytes = 0.0L;  // growth of the peak resident size during the inference
    double states = 0.0;            // derivative words per source letter
};

long double peak_resident_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long double>(usage.ru_maxrss) * 1024.0L;
}

// Runs the inference in a child and reads back what it measured.
measured in_child(const std::vector<symbol>& source, const std::vector<symbol>& target,
                  const gParam& params) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const long double before = peak_resident_bytes();
        const morvane_x m(Symbolic_string_(source), Symbolic_string_(target), params, false);
        measured got{
            peak_resident_bytes() - before,
            static_cast<double>(m.Phi.size()) / std::max<std::uint32_t>(1, m.X_alphabet_size)};
        const bool sent = write(channel[1], &got, sizeof got) == static_cast<ssize_t>(sizeof got);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    measured got;
    const bool read_back = read(channel[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return read_back ? got : measured{};
}

// Arguments: letters of both streams, values of each.
void BM_InferencePeakAgainstEstimate(benchmark::State& state) {
    const auto letters = static_cast<std::uint32_t>(state.range(0));
    const auto length = static_cast<std::size_t>(state.range(1));
    std::mt19937 generator(data_seed);
    const std::vector<symbol> source = uniform_letters(length, letters, generator);
    const std::vector<symbol> target = uniform_letters(length, letters, generator);
    gParam params("no-such-config-file.cfg", 1);
    const inference_shape shape{distinct_letters(source), distinct_letters(target), length,
                                sweep_tolerances(params), params.EPS_MIN_};
    for (auto _ : state) {
        const measured got = in_child(source, target, params);
        const long double estimate = inference_bytes(shape);
        state.counters["states"] = got.states;
        state.counters["peak_MB"] = static_cast<double>(got.peak_bytes / 1e6L);
        state.counters["estimate_MB"] = static_cast<double>(estimate / 1e6L);
        state.counters["estimate_over_peak"] =
            got.peak_bytes > 0.0L ? static_cast<double>(estimate / got.peak_bytes) : 0.0;
    }
}

// Few values a letter (400 letters over 2000 values) found the most states a letter; ten
// letters over a million values the most a value. The largest cases take minutes and
// several GB.
BENCHMARK(BM_InferencePeakAgainstEstimate)
    ->Args({50, 2000})
    ->Args({100, 2000})
    ->Args({200, 2000})
    ->Args({100, 20000})
    ->Args({250, 8000})
    ->Args({2, 1000000})
    ->Args({10, 100000})
    ->Args({400, 4000})
    ->Args({10, 1000000})
    ->Args({400, 2000})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
