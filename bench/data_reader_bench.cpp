// Reading speed of the data-file reader: 10 series of 10^6 values each, across and in
// columns, continuous (common partition) and symbolic.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "input/data_reader.h"

namespace {

constexpr int series_count = 10;
constexpr int values_per_series = 1000000;

// Paths of the generated files, by orientation and value kind; removed at exit.
struct generated_files {
    std::string paths[2][2];
    ~generated_files() {
        for (auto& row : paths)
            for (const std::string& p : row)
                if (!p.empty()) std::remove(p.c_str());
    }
} files;

// Writes the data file once per process and returns its path.
const std::string& data_file_path(bool across, bool symbolic) {
    std::string& path = files.paths[across][symbolic];
    if (!path.empty()) return path;
    path = "/tmp/vantrel_bench_" + std::to_string(getpid()) + (across ? "_a" : "_c") +
           (symbolic ? "_s" : "_d") + ".txt";
    std::mt19937 gen(42);  // fixed seed: the same file every run
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    std::uniform_int_distribution<int> letter(0, 3);
    std::ofstream out(path);
    auto field = [&] {
        if (symbolic)
            out << letter(gen);
        else
            out << value(gen);
    };
    if (across) {
        for (int k = 0; k < series_count; ++k) {
            for (int i = 0; i < values_per_series; ++i) field(), out << ' ';
            out << '\n';
        }
    } else {
        for (int i = 0; i < values_per_series; ++i) {
            for (int k = 0; k < series_count; ++k) field(), out << ' ';
            out << '\n';
        }
    }
    return path;
}

void BM_Read(benchmark::State& state, bool across, bool symbolic) {
    const std::string& path = data_file_path(across, symbolic);
    const std::string orientation = across ? "across" : "column";
    for (auto _ : state) {
        if (symbolic) {
            data_reader r(path, orientation, 100000000u, false);
            benchmark::DoNotOptimize(r.data.data());
        } else {
            data_reader r(path, orientation, std::vector<double>{-5, 0, 5}, 100000000u, false,
                          false);
            benchmark::DoNotOptimize(r.data.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * series_count * values_per_series);
}

BENCHMARK_CAPTURE(BM_Read, across_continuous, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, columns_continuous, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, across_symbolic, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, columns_symbolic, false, true)->Unit(benchmark::kMillisecond);

}  // namespace
