// The parallel inference loop and the ordered writing of the outputs.
#include "driver/run.h"

#include <omp.h>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "automata/morvane_x.h"
#include "driver/outputs.h"
#include "foundation/scc_util.h"
#include "foundation/symbolic_string.h"

std::vector<symbol> delayed_target(const std::vector<symbol>& seq, std::uint32_t delay) {
    if (delay == 0) {
        std::vector<symbol> shifted;
        shifted.reserve(seq.size() + 1);
        shifted.push_back(symbol(0));
        shifted.insert(shifted.end(), seq.begin(), seq.end());
        return shifted;
    }
    const std::uint64_t dropped = delay - 1;
    if (dropped >= seq.size()) return {};
    return std::vector<symbol>(seq.begin() + static_cast<std::ptrdiff_t>(dropped), seq.end());
}

item_span static_share(std::uint64_t items, std::uint64_t threads, std::uint64_t thread) {
    const std::uint64_t q = items / threads;
    const std::uint64_t r = items % threads;
    if (thread < r) return {thread * (q + 1), q + 1};
    return {thread * q + r, q};
}

std::uint64_t progress_total(const key_map& keymap, std::uint32_t first_delay,
                             std::uint32_t last_delay) {
    if (first_delay > last_delay) return 0;
    std::uint64_t pairs = 0;
    for (const auto& entry : keymap) pairs += entry.second.size();
    return (std::uint64_t{last_delay} - first_delay + 1) * pairs;
}

namespace {

// Records are appended under the lock; reserving up front keeps the vector from moving
// (and copying every automaton) there, within a bound on the memory taken in advance.
constexpr std::uint64_t kReserveLimit = 1 << 16;

// The record line and its line end, written in one piece so that lines of different
// threads do not mix.
void print_record_line(std::uint32_t src, std::uint32_t tgt, std::uint32_t delay, double gamma,
                       double mrg_eps, double ann_err, std::size_t states) {
    std::ostringstream line;
    write_record_line(line, src, tgt, delay, gamma, mrg_eps, ann_err, states);
    line << '\n';
    std::cout << line.str();
}

}  // namespace

std::vector<RECORD__> run_loop(const series_list& series, const key_map& keymap,
                               const gParam& params, const run_settings& settings) {
    std::vector<std::uint32_t> targets;
    std::vector<const std::set<unsigned>*> sources;
    for (const auto& entry : keymap) {
        targets.push_back(entry.first);
        sources.push_back(&entry.second);
    }
    const std::uint64_t t_count = targets.size();
    const std::uint32_t first = settings.first_delay;
    const std::uint64_t items = first > settings.last_delay
                                    ? 0
                                    : (std::uint64_t{settings.last_delay} - first + 1) * t_count;
    const std::uint64_t total = progress_total(keymap, first, settings.last_delay);
    const bool print_lines = settings.verbose || settings.concurrent_print;

    std::vector<RECORD__> records;
    records.reserve(static_cast<std::size_t>(std::min(total, kReserveLimit)));
#pragma omp parallel
    {
        const item_span span =
            static_share(items, static_cast<std::uint64_t>(omp_get_num_threads()),
                         static_cast<std::uint64_t>(omp_get_thread_num()));
        for (std::uint64_t i = span.first; i < span.first + span.count; ++i) {
            const auto delay = static_cast<std::uint32_t>(first + i / t_count);
            const std::uint64_t j = i % t_count;
            const std::uint32_t tgt = targets[j];
            const Symbolic_string_ target(delayed_target(series[tgt], delay));
            for (const unsigned src : *sources[j]) {
                // The source stream is built straight into the inference's parameter.
                const morvane_x inference{Symbolic_string_(series[src]), target, params};
                std::size_t count = 0;
#pragma omp critical
                {
                    records.emplace_back();
                    RECORD__& r = records.back();
                    r.src = src;
                    r.tgt = tgt;
                    r.gamma = inference.gamma;
                    r.mrg_eps = inference.mrg_eps;
                    r.model = inference.model;
                    r.ann_err = inference.ann_err;
                    r.delay = delay;
                    count = records.size();
                }
                if (print_lines)
                    print_record_line(src, tgt, delay, inference.gamma, inference.mrg_eps,
                                      inference.ann_err, inference.model.aut.size());
                if (settings.progress_bar)
                    SCC_UTIL__::print_status(static_cast<float>(static_cast<double>(count) /
                                                                static_cast<double>(total)));
            }
        }
    }
    return records;
}

int run_inference(const series_list& series, const std::vector<std::string>& names,
                  const key_map& keymap, gParam params, const run_settings& settings) {
    for (const auto& [target, sources] : keymap) {
        for (unsigned source : sources) {
            if (target >= series.size() || source >= series.size()) {
                std::cerr << "selection names series " << std::max(target, source) << " beyond the "
                          << series.size() << " kept series" << std::endl;
                return 1;
            }
        }
    }
    std::vector<RECORD__> records = run_loop(series, keymap, params, settings);
    return write_outputs(records, names, keymap, settings) ? 0 : 1;
}
