// The parallel inference loop and the ordered writing of the outputs.
#include "driver/run.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "automata/morvane_x.h"
#include "driver/output_paths.h"
#include "driver/outputs.h"
#include "driver/run_failure.h"
#include "foundation/scc_util.h"
#include "foundation/symbolic_string.h"
#include "foundation/tool_messages.h"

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

std::uint64_t parallel_items(const series_list& series, const key_map& keymap,
                             std::uint32_t first_delay, std::uint32_t last_delay) {
    const std::uint64_t total = progress_total(keymap, first_delay, last_delay);
    std::uint64_t pairs = 0;
    std::uint64_t longest = 0;
    for (const auto& [target, sources] : keymap) {
        pairs += sources.size();
        if (!sources.empty() && target < series.size())
            longest = std::max<std::uint64_t>(longest, series[target].size());
    }
    if (pairs == 0 || longest <= first_delay) return 0;
    // Items ascend by delay, `pairs` items to a delay.
    const std::uint64_t delays_before = longest - first_delay;
    return delays_before >= total / pairs ? total : delays_before * pairs;
}

unsigned loop_threads(std::uint64_t inferences) {
    const auto runtime = static_cast<std::uint64_t>(std::max(1, omp_get_max_threads()));
    return static_cast<unsigned>(std::clamp<std::uint64_t>(inferences, 1, runtime));
}

namespace {

// The record line and its line end in one piece, so that lines of threads do not mix.
void print_record_line(std::uint32_t src, std::uint32_t tgt, std::uint32_t delay, double gamma,
                       double mrg_eps, double ann_err, std::size_t states) {
    if (SCC_UTIL__::standard_output_failed()) return;  // the loss is named after the run
    std::ostringstream line;
    write_record_line(line, src, tgt, delay, gamma, mrg_eps, ann_err, states);
    line << '\n';
    std::cout << line.str();
}

// True when `delay` is at or past the end of a target series of `length` symbols: the
// delayed target holds at most one symbol, and an inference on it selects nothing.
bool past_target_end(std::size_t length, std::uint32_t delay) { return delay >= length; }

// The number of symbols the delayed target of a series of `length` symbols holds.
std::uint64_t delayed_length(std::size_t length, std::uint32_t delay) {
    if (delay == 0) return std::uint64_t{length} + 1;
    return delay - 1 >= length ? 0 : length - (delay - 1);
}

// The number of distinct symbols of `seq`.
std::size_t distinct_symbols(const std::vector<symbol>& seq) {
    std::set<std::uint32_t> seen;
    for (const symbol& s : seq) seen.insert(s.value);
    return seen.size();
}

// The record of an item that selects nothing: gamma 0, mrg_eps 0, ann_err 1e6, no model.
RECORD__ no_selection_record(const work_pair& pair, std::uint32_t delay) {
    RECORD__ r;
    r.src = pair.source;
    r.tgt = pair.target;
    r.ann_err = morvane_x::no_selection;
    r.delay = delay;
    return r;
}

// The fraction print_status draws for `count` of `total` records.
float bar_fraction(std::uint64_t count, std::uint64_t total) {
    return static_cast<float>(static_cast<double>(count) / static_cast<double>(total));
}

// True when the bar of `count` records differs from that of one fewer, or is the first: a
// run of any length redraws it at most about 140 times.
bool bar_changes(std::uint64_t count, std::uint64_t total) {
    if (count <= 1) return true;
    const auto shown = [total](std::uint64_t n) {
        const float f = bar_fraction(n, total);
        return std::make_pair(static_cast<long long>(f * 40.0f),
                              static_cast<long long>(static_cast<double>(f) * 100.0));
    };
    return shown(count) != shown(count - 1);
}

// The line naming an inference whose candidates were left with states without counts.
std::string mismatch_text(std::uint32_t src, std::uint32_t tgt, std::uint32_t delay) {
    return std::string(aut_pit_mismatch_text) + ": series " + std::to_string(src) + " to " +
           std::to_string(tgt) + " at delay " + std::to_string(delay);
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
    const std::uint64_t tail = parallel_items(series, keymap, first, settings.last_delay);

    // The whole run's records are made up front (the check before the loop made sure they
    // fit): a finished item claims the next slot and fills it in place, with no lock, and
    // `made` counts the filled ones for the bar.
    std::vector<RECORD__> records(static_cast<std::size_t>(total));
    std::atomic<std::uint64_t> claimed{0};
    std::atomic<std::uint64_t> made{0};
    // The record line of a record of `states` states, and the bar once `count` are made.
    const auto report = [&](const RECORD__& r, std::size_t states, std::uint64_t count) {
        if (print_lines)
            print_record_line(r.src, r.tgt, r.delay, r.gamma, r.mrg_eps, r.ann_err, states);
        if (settings.progress_bar && bar_changes(count, total))
            SCC_UTIL__::print_status(bar_fraction(count, total));
    };
    // One inference per item, handed out one at a time. Item i is delay first + i / pairs
    // of pair i % pairs, so delays ascend and within one delay the costliest pairs go first;
    // a delay at or past the end of the target runs no inference (its record selects
    // nothing). An exception may not leave the region, and waiting for the other threads
    // after a failed allocation may take minutes: the first failure ends the run at once
    // with its message and status 1 (every output file comes after the loop).
    const auto run_item = [&](std::uint64_t i) {
        try {
            const auto delay = static_cast<std::uint32_t>(first + i / pair_count);
            const work_pair& pair = pairs[i % pair_count];
            const std::vector<symbol>& target = series[pair.target];
            RECORD__ record = no_selection_record(pair, delay);
            std::optional<morvane_x> inference;
            if (!past_target_end(target.size(), delay)) {
                // The candidates' mismatches go to standard error as one line per
                // inference, not to standard output as one per candidate.
                inference.emplace(Symbolic_string_(series[pair.source]),
                                  Symbolic_string_(delayed_target(target, delay)), params, false);
                if (inference->mismatched_candidates > 0)
                    tool_messages::notice(mismatch_text(pair.source, pair.target, delay));
                record.gamma = inference->gamma;
                record.mrg_eps = inference->mrg_eps;
                record.ann_err = inference->ann_err;
            }
            RECORD__& slot = records[claimed.fetch_add(1)];
            slot = record;
            // The automaton is copied once, straight into the list; the copy draws a fresh
            // sample walk, which is why it stays outside any lock.
            if (inference) slot.model = inference->model;
            report(record, inference ? inference->model.aut.size() : 0, made.fetch_add(1) + 1);
        } catch (...) {
            end_on_exception();
        }
    };
    // No more threads than items (none without items): the team the run started before the
    // plan, whose threads the runtime's pool holds already.
    const int threads = static_cast<int>(loop_threads(tail));
    if (tail > 0) {
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
        for (std::uint64_t i = 0; i < tail; ++i) run_item(i);
    }
    // From item `tail` on every delay is past every target's end: no inference, records
    // made here in item order, after the loop's.
    for (std::uint64_t i = tail; i < total; ++i) {
        records[i] = no_selection_record(pairs[i % pair_count],
                                         static_cast<std::uint32_t>(first + i / pair_count));
        report(records[i], 0, i + 1);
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

std::string no_selection_notice(const std::vector<RECORD__>& records, const series_list& series,
                                const std::vector<std::string>& names) {
    std::vector<const RECORD__*> empty;
    for (const RECORD__& r : records)
        if (r.model.aut.empty() && !past_target_end(series[r.tgt].size(), r.delay))
            empty.push_back(&r);
    if (empty.empty()) return "";
    // Records come in completion order; the notice lists them by pair and delay.
    std::sort(empty.begin(), empty.end(), [](const RECORD__* a, const RECORD__* b) {
        return std::tie(a->src, a->tgt, a->delay) < std::tie(b->src, b->tgt, b->delay);
    });
    constexpr std::size_t listed = 5;
    std::vector<std::string> named;
    for (std::size_t i = 0; i < empty.size() && i < listed; ++i) {
        const RECORD__& r = *empty[i];
        const std::vector<symbol>& target = series[r.tgt];
        named.push_back("series " + series_label(r.src, names) + " to " +
                        series_label(r.tgt, names) + " at delay " + std::to_string(r.delay) + " (" +
                        std::to_string(distinct_symbols(target)) + " target symbols, " +
                        std::to_string(delayed_length(target.size(), r.delay)) + " values)");
    }
    // `joined` counts the items past the listed ones, which are left empty.
    named.resize(empty.size(), "");
    const bool one = empty.size() == 1;
    return std::to_string(empty.size()) + (one ? " record" : " records") +
           " selected no automaton (gamma 0, ann_err 1e+06, no states), so " +
           (one ? "its gamma of 0 says" : "their gammas of 0 say") +
           " nothing about a dependence: " + tool_messages::joined(named, listed) +
           "; no candidate automaton could be scored: too few values for that many target "
           "symbols. More values, or fewer symbols (a coarser partition), give an automaton";
}

int run_inference(const series_list& series, const std::vector<std::string>& names,
                  const key_map& keymap, gParam params, const run_settings& settings,
                  output_plan& plan) {
    for (const auto& [target, sources] : keymap) {
        for (unsigned source : sources) {
            if (target >= series.size() || source >= series.size()) {
                tool_messages::refusal("selection names series " +
                                       std::to_string(std::max(target, source)) + " beyond the " +
                                       std::to_string(series.size()) + " kept series");
                return 1;
            }
        }
    }
    const std::string notice =
        short_target_notice(series, names, keymap, settings.first_delay, settings.last_delay);
    if (!notice.empty()) tool_messages::notice(notice);
    note_loop_started();
    std::vector<RECORD__> records = run_loop(series, keymap, params, settings);
    const std::string unselected = no_selection_notice(records, series, names);
    if (!unselected.empty()) tool_messages::notice(unselected);
    return write_outputs(records, names, keymap, settings, plan) ? 0 : 1;
}
