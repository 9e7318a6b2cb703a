// Refusal of runs that cannot fit: estimates of the memory a depth norm and the record
// list take, against the memory the process may use.
#include "driver/work_limits.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include "foundation/numeric.h"
#include "foundation/symbolic_string.h"

namespace {

// A depth norm keeps one word-table entry per word it enumerates: the word, its letter
// counts and the map node. Measured with the tool's peak memory at depths 16 to 20 over
// two letters and 10 to 12 over three: 457 to 471 bytes a word. The estimate stays just
// below, so only what clearly cannot fit is refused.
constexpr long double bytes_per_word = 448.0L;

// An inference's tables over a target of k symbols, measured with the tool's peak memory
// at 400 and 800 symbols (evaluation depth 1, 8000 values): 2.3 kB·k² with a two-symbol
// source, up to 6 kB·k² when the source has as many symbols. The estimate stays below the
// smallest, so only what clearly cannot fit is refused.
constexpr long double bytes_per_square_symbol = 2048.0L;

// Number of distinct letters of `seq`, counting the 0 that a delay of 0 puts in front.
std::uint32_t target_alphabet(const std::vector<symbol>& seq, bool leading_zero) {
    const std::uint32_t k = distinct_letters(seq);
    const bool holds_zero =
        std::any_of(seq.begin(), seq.end(), [](symbol s) { return s.value == 0; });
    return leading_zero && !holds_zero ? k + 1 : k;
}

std::string in_gib(long double bytes) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(1);
    text << bytes / (1024.0L * 1024.0L * 1024.0L) << " GiB";
    return text.str();
}

// "1 thread", "8 threads".
std::string thread_count(const machine_capacity& machine) {
    return std::to_string(machine.threads) + (machine.threads == 1 ? " thread" : " threads");
}

}  // namespace

machine_capacity this_machine() {
    // An unknown size leaves no bound rather than refusing every run.
    return {usable_memory_bytes(), static_cast<unsigned>(std::max(1, omp_get_max_threads()))};
}

long double depth_norm_bytes(std::uint32_t alphabet, std::uint32_t depth) {
    const long double k = alphabet;
    // 1 + k + … + k^depth words; pow overflows to infinity for the depths that never fit.
    const long double words = alphabet <= 1 ? static_cast<long double>(depth) + 1.0L
                                            : (std::pow(k, depth + 1.0L) - 1.0L) / (k - 1.0L);
    return words * bytes_per_word;
}

std::optional<std::string> depth_refusal(std::uint32_t depth, std::uint32_t alphabet,
                                         const machine_capacity& machine) {
    // Every thread of the loop may be inside a norm at the same time.
    const long double share = machine.memory_bytes / machine.threads;
    if (depth_norm_bytes(alphabet, depth) <= share) return std::nullopt;
    std::ostringstream text;
    text << "evaluation depth " << depth << " cannot run over an alphabet of " << alphabet
         << " symbols: each norm enumerates about " << alphabet << "^" << depth
         << " words, and at most "
         << static_cast<unsigned long long>(std::floor(share / bytes_per_word)) << " fit ("
         << in_gib(machine.memory_bytes) << " of memory over " << thread_count(machine)
         << ", about " << static_cast<int>(bytes_per_word) << " bytes a word)";
    return text.str();
}

long double target_alphabet_bytes(std::uint32_t alphabet) {
    const long double k = alphabet;
    return bytes_per_square_symbol * k * k;
}

std::optional<std::string> alphabet_refusal(std::uint32_t alphabet,
                                            const machine_capacity& machine) {
    const long double share = machine.memory_bytes / machine.threads;
    if (target_alphabet_bytes(alphabet) <= share) return std::nullopt;
    std::ostringstream text;
    text << "a target series of " << alphabet
         << " symbols cannot run: one inference over it takes about "
         << in_gib(target_alphabet_bytes(alphabet)) << " (about "
         << static_cast<int>(bytes_per_square_symbol)
         << " bytes times the square of its symbol count), and " << thread_count(machine)
         << (machine.threads == 1 ? " has " : " share ") << in_gib(machine.memory_bytes)
         << " of memory";
    return text.str();
}

long double record_list_bytes(std::uint64_t inferences) {
    // The loop reserves one block for the whole run's records, so the list adds no room to
    // grow into and is never held twice while it moves. A record without a model takes
    // nothing beyond its own size: the model's maps and vectors are empty, and an empty
    // container keeps its header inside the record. The allocator rounds the block up to
    // whole pages.
    if (inferences == 0) return 0.0L;
    static const long double page = static_cast<long double>(std::max(1L, sysconf(_SC_PAGESIZE)));
    return static_cast<long double>(inferences) * sizeof(RECORD__) + page;
}

std::optional<std::string> record_refusal(std::uint64_t inferences,
                                          const machine_capacity& machine) {
    // A lower bound: the records themselves, without the tables of their models.
    const long double needed = record_list_bytes(inferences);
    if (needed <= machine.memory_bytes) return std::nullopt;
    std::ostringstream text;
    text << "the run's " << inferences << " inferences cannot be held: their records need at least "
         << in_gib(needed) << ", more than the " << in_gib(machine.memory_bytes) << " of memory";
    return text.str();
}

namespace {

// "delays 0 to 4294967295 (-B/-E, -d or OFFSET_MIN/OFFSET_MAX) over 6 pairs": what makes
// the count of inferences, and where a user sets it.
std::string delay_range_text(const key_map& keymap, const run_settings& settings) {
    std::uint64_t pairs = 0;
    for (const auto& entry : keymap) pairs += entry.second.size();
    return "delays " + std::to_string(settings.first_delay) + " to " +
           std::to_string(settings.last_delay) + " (-B/-E, -d or OFFSET_MIN/OFFSET_MAX) over " +
           std::to_string(pairs) + (pairs == 1 ? " pair" : " pairs");
}

}  // namespace

bool work_fits(const series_list& series, const key_map& keymap, const gParam& params,
               const run_settings& settings, const machine_capacity& machine) {
    const std::uint64_t inferences =
        progress_total(keymap, settings.first_delay, settings.last_delay);
    std::optional<std::string> refusal = record_refusal(inferences, machine);
    if (refusal) *refusal += "; " + delay_range_text(keymap, settings);
    if (!refusal && inferences > 0) {
        // The norm and the probability tables measure the target side, so the largest
        // target alphabet decides.
        std::uint32_t alphabet = 0;
        for (const auto& entry : keymap)
            if (entry.first < series.size() && !entry.second.empty())
                alphabet = std::max(
                    alphabet, target_alphabet(series[entry.first], settings.first_delay == 0));
        // The loop hands out one inference at a time; no more threads than inferences are
        // inside a norm at once.
        machine_capacity busy = machine;
        busy.threads = static_cast<unsigned>(std::min<std::uint64_t>(machine.threads, inferences));
        refusal = depth_refusal(params.EVALUATION_DEPTH, alphabet, busy);
        if (!refusal) refusal = alphabet_refusal(alphabet, busy);
    }
    if (refusal) std::cerr << "vantrel: " << *refusal << std::endl;
    return !refusal;
}
