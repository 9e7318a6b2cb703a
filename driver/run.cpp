// The parallel inference loop and the ordered writing of the outputs.
#include "driver/run.h"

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

std::vector<work_pair> pairs_by_cost(const series_list& series, const key_map& keymap) {
    std::vector<work_pair> pairs;
    for (const auto& [target, sources] : keymap)
        for (const unsigned source : sources) pairs.push_back({target, source});
    // The inference's cost grows with both streams: the longest come first so that the
    // short ones fill the gaps at the end of the loop.
    const auto cost = [&series](const work_pair& p) {
        return series[p.target].size() + series[p.source].size();
    };
    std::stable_sort(pairs.begin(), pairs.end(),
                     [&cost](const work_pair& a, const work_pair& b) { return cost(a) > cost(b); });
    return pairs;
}

std::vector<RECORD__> run_loop(const series_list& series, const key_map& keymap,
                               const gParam& params, const run_settings& settings) {
    const std::vector<work_pair> pairs = pairs_by_cost(series, keymap);
    const std::uint32_t first = settings.first_delay;
    const std::uint64_t total = progress_total(keymap, first, settings.last_delay);
    const std::uint64_t pair_count = pairs.size();
    const bool print_lines = settings.verbose || settings.concurrent_print;

    std::vector<RECORD__> records;
    records.reserve(static_cast<std::size_t>(std::min(total, kReserveLimit)));
    // One inference per item, handed out one at a time: a thread that finishes early
    // takes the next item instead of waiting for the others. Item i is delay
    // first + i / pairs of pair i % pairs, so delays ascend and within one delay the
    // costliest pairs go first; the delayed target is cheap next to the inference and
    // is built per item.
#pragma omp parallel for schedule(dynamic, 1)
    for (std::uint64_t i = 0; i < total; ++i) {
        const auto delay = static_cast<std::uint32_t>(first + i / pair_count);
        const work_pair& pair = pairs[i % pair_count];
        const morvane_x inference{Symbolic_string_(series[pair.source]),
                                  Symbolic_string_(delayed_target(series[pair.target], delay)),
                                  params};
        std::size_t count = 0;
#pragma omp critical
        {
            records.emplace_back();
            RECORD__& r = records.back();
            r.src = pair.source;
            r.tgt = pair.target;
            r.gamma = inference.gamma;
            r.mrg_eps = inference.mrg_eps;
            r.model = inference.model;
            r.ann_err = inference.ann_err;
            r.delay = delay;
            count = records.size();
        }
        if (print_lines)
            print_record_line(pair.source, pair.target, delay, inference.gamma, inference.mrg_eps,
                              inference.ann_err, inference.model.aut.size());
        if (settings.progress_bar)
            SCC_UTIL__::print_status(
                static_cast<float>(static_cast<double>(count) / static_cast<double>(total)));
    }
    return records;
}

std::string short_target_notice(const series_list& series, const std::vector<std::string>& names,
                                const key_map& keymap, std::uint32_t first_delay,
                                std::uint32_t last_delay) {
    if (first_delay > last_delay) return "";
    std::ostringstream notice;
    const char* separator = "";
    for (const auto& entry : keymap) {
        const std::uint32_t target = entry.first;
        // From delay L on, a series of L symbols leaves at most one symbol to predict.
        const std::uint64_t length = series[target].size();
        const std::uint64_t from = std::max<std::uint64_t>(first_delay, length);
        if (from > last_delay) continue;
        notice << separator << "series " << series_label(target, names) << " (" << length
               << " values) at delay";
        if (from == last_delay)
            notice << ' ' << from;
        else
            notice << "s " << from << " to " << last_delay;
        separator = ", ";
    }
    if (notice.tellp() == 0) return "";
    return "delays at or past the end of the target series leave nothing to predict, their "
           "records have gamma 0: " +
           notice.str();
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
    const std::string notice =
        short_target_notice(series, names, keymap, settings.first_delay, settings.last_delay);
    if (!notice.empty()) std::cerr << notice << std::endl;
    std::vector<RECORD__> records = run_loop(series, keymap, params, settings);
    return write_outputs(records, names, keymap, settings) ? 0 : 1;
}
