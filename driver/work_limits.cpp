// Refusal of runs that cannot fit: estimates of their memory and threads against the limits.
#include "driver/work_limits.h"

#include <malloc.h>
#include <omp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "foundation/numeric.h"
#include "foundation/symbolic_string.h"
#include "foundation/tool_messages.h"

namespace {

// A depth norm keeps one word-table entry per word it enumerates: the word, its letter
// counts and the map node. Measured with the tool's peak memory at depths 16 to 20 over
// two letters and 10 to 12 over three: 457 to 471 bytes a word. The estimate takes the
// largest and a little more, so that it bounds what the norm takes.
constexpr long double bytes_per_norm_word = 480.0L;

// A growth founds a state for each distribution of the next target letter its tolerance map
// does not find. Over two letters the states at tolerance eps lie more than eps / 2 apart;
// over more, the ordering is not transitive and no bound follows from alphabets and length.
// The most states measured (bench/inference_memory_bench.cpp) were 1.95 times the target
// letters (400 letters, 2000 values) and 0.13 of the values (10 letters, 100,000 values):
// the estimate takes 3 states a target letter and 1.5 / (k − 1) a value, at most one a
// value, and as many in the candidates of each tolerance as a target letter gives.
constexpr long double states_per_target_letter = 3.0L;
constexpr long double states_per_value_times_letters = 1.5L;

// One letter count of a derivative: a map node of 40 bytes in a 48-byte block.
constexpr long double bytes_per_count = 48.0L;
// One word of the derivative table beside its counts: its node there and in the occurrence
// table, its letters and its occurrences; measured 620 to 630 bytes over 10 letters.
constexpr long double bytes_per_word = 768.0L;
// One transition of a candidate's row: a map node in a 48-byte block; one probability: a
// double; one row: its map nodes.
constexpr long double bytes_per_transition = 48.0L;
constexpr long double bytes_per_row = 128.0L;
// The words the search for the synchronising word derives, per source letter.
constexpr long double sync_words_per_letter = 8.0L;

// Number of distinct letters of `seq`, counting the 0 that a delay of 0 puts in front.
std::uint32_t target_alphabet(const std::vector<symbol>& seq, bool leading_zero) {
    const std::uint32_t k = distinct_letters(seq);
    const bool holds_zero =
        std::any_of(seq.begin(), seq.end(), [](symbol s) { return s.value == 0; });
    return leading_zero && !holds_zero ? k + 1 : k;
}

constexpr long double mib = 1024.0L * 1024.0L;
constexpr long double gib = 1024.0L * mib;

// `value` with `decimals` digits after the point, then `unit`: "8.0 MiB".
std::string fixed_text(long double value, int decimals, const char* unit) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(decimals);
    text << value << unit;
    return text.str();
}

std::string in_mib(long double bytes) { return fixed_text(bytes / mib, 1, " MiB"); }

const char* const address_space_bound = "the address-space limit (ulimit -v)";

long double page_bytes() { return static_cast<long double>(std::max(1L, sysconf(_SC_PAGESIZE))); }

std::string thread_count(const machine_capacity& machine) {
    return std::to_string(machine.threads) + (machine.threads == 1 ? " thread" : " threads");
}

// "307 MB of memory under the address-space limit (ulimit -v)", "15.5 GiB of memory".
std::string memory_text(const machine_capacity& machine) {
    const std::string memory = size_text(machine.memory_bytes) + " of memory";
    return machine.bound ? memory + " under " + machine.bound : memory;
}

constexpr long double unbounded = std::numeric_limits<long double>::infinity();

// The runtime puts a start record per thread on the starting thread's stack: measured 128 to
// 256 bytes (1000 threads started from 256 KiB and 2000 did not).
constexpr long double start_record_bytes = 256.0L;

std::string team_refusal(unsigned threads) {
    return "the loop cannot start its " + std::to_string(threads) +
           " threads (OMP_NUM_THREADS, at most one an inference): ";
}

// The team start under way: only the runtime's exit from within it is a refusal.
std::atomic<bool> team_starting{false};
pthread_t team_starter;
unsigned team_size = 0;

void refuse_on_exit_in_team_start() {
    if (team_starting && pthread_equal(pthread_self(), team_starter))
        tool_messages::refusal(team_refusal(team_size) +
                               "the system refused the parallel runtime a thread (its line above "
                               "says why)");
}

// The soft limit of `resource`; infinite when there is none.
long double soft_limit(int resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return unbounded;
    return static_cast<long double>(limit.rlim_cur);
}

// The stack the runtime gives each thread it starts, and the guard page below it: that of
// OMP_STACKSIZE (or GOMP_STACKSIZE) as the runtime reads it, K when no unit is given, else the
// system's default.
long double thread_stack_bytes() {
    const long double page = page_bytes();
    const char* text = std::getenv("OMP_STACKSIZE");
    if (!text) text = std::getenv("GOMP_STACKSIZE");  // the runtime's older name
    char* end = nullptr;
    const unsigned long long set = text ? std::strtoull(text, &end, 10) : 0;
    if (text && end != text) {
        while (std::isspace(static_cast<unsigned char>(*end))) ++end;
        const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(*end)));
        const long double scale = unit == 'B'   ? 1.0L
                                  : unit == 'M' ? mib
                                  : unit == 'G' ? gib
                                                : 1024.0L;
        return static_cast<long double>(set) * scale + page;
    }
    pthread_attr_t attributes;
    std::size_t size = 8u << 20;
    if (pthread_getattr_default_np(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return static_cast<long double>(size) + page;
}

// The address space the process maps now.
long double mapped_bytes() {
    // Read as a whole number: a small stack takes that, where a floating-point parse may not.
    std::ifstream in("/proc/self/statm");
    unsigned long long pages = 0;
    in >> pages;
    return static_cast<long double>(pages) * page_bytes();
}

// The shape of the costliest inference of `keymap` over `series`, and into `alphabet` the
// largest alphabet of a target.
inference_shape costliest_inference(const series_list& series, const key_map& keymap,
                                    const gParam& params, bool leading_zero,
                                    std::uint32_t& alphabet) {
    std::vector<std::uint32_t> letters(series.size());
    for (std::size_t i = 0; i < series.size(); ++i) letters[i] = distinct_letters(series[i]);
    const std::uint64_t tolerances = sweep_tolerances(params);
    inference_shape costliest{0, 0, 0, tolerances, params.EPS_MIN_};
    long double most = -1.0L;
    for (const auto& [target, sources] : keymap) {
        const std::uint32_t target_letters = target_alphabet(series[target], leading_zero);
        if (!sources.empty()) alphabet = std::max(alphabet, target_letters);
        // A delay of 0 puts a letter in front; a longer delay drops letters.
        const std::uint64_t target_length = series[target].size() + (leading_zero ? 1 : 0);
        for (const unsigned source : sources) {
            const inference_shape shape{
                letters[source], target_letters,
                std::min<std::uint64_t>(series[source].size(), target_length), tolerances,
                params.EPS_MIN_};
            const long double bytes = inference_bytes(shape);
            if (bytes > most) {
                most = bytes;
                costliest = shape;
            }
        }
    }
    return costliest;
}

// What the allocator reserves for an arena beyond the memory in it, on 64-bit glibc: a heap
// reserves 64 MiB of address space, and making the next one maps twice that, to align it.
constexpr long double arena_reserve_bytes = 2.0L * 2.0L * 4.0L * 1024 * 1024 * sizeof(long);

// Under an address-space limit, lowers `busy`'s memory to what the threads' stacks and the
// arenas leave, and returns the arenas that leave `work` room; nothing without a limit.
std::optional<int> fit_to_address_space(machine_capacity& busy, const thread_room& room,
                                        long double work) {
    if (std::isinf(room.address_space_left)) return std::nullopt;
    const long double left = room.address_space_left - (busy.threads - 1.0L) * room.stack_bytes;
    const long double spare = std::floor((left - work) / arena_reserve_bytes);
    const int arenas =
        spare >= 0.0L ? static_cast<int>(std::min<long double>(busy.threads, 1.0L + spare)) : 1;
    const long double memory = left - (arenas - 1.0L) * arena_reserve_bytes;
    if (memory < busy.memory_bytes) {
        busy.memory_bytes = std::max(0.0L, memory);
        busy.bound = address_space_bound;
    }
    return arenas;
}

}  // namespace

thread_room this_system() {
    return {thread_stack_bytes(), soft_limit(RLIMIT_AS) - mapped_bytes(), soft_limit(RLIMIT_STACK)};
}

std::optional<std::string> thread_refusal(unsigned threads, const thread_room& room) {
    if (threads <= 1) return std::nullopt;
    // The loop's first thread is the one that runs already.
    const long double started = threads - 1.0L;
    std::ostringstream reason;
    if (started * room.stack_bytes > room.address_space_left)
        reason << "their stacks of " << in_mib(room.stack_bytes)
               << " each (OMP_STACKSIZE or the default) need "
               << size_text(started * room.stack_bytes) << " of address space, and "
               << size_text(std::max(0.0L, room.address_space_left))
               << " are left below RLIMIT_AS (ulimit -v)";
    else if (started * start_record_bytes > room.main_stack_bytes / 2.0L)
        reason << "the runtime starts them from the main stack, about "
               << static_cast<int>(start_record_bytes) << " bytes of it a thread, and half of its "
               << in_mib(room.main_stack_bytes) << " (RLIMIT_STACK, ulimit -s) is left to the run";
    else
        return std::nullopt;
    return team_refusal(threads) + reason.str();
}

void start_loop_team(unsigned threads) {
    if (threads <= 1) return;
    static const bool hooked = std::atexit(refuse_on_exit_in_team_start) == 0;
    (void)hooked;
    team_starter = pthread_self();
    team_size = threads;
    team_starting = true;
    // A region without work is left out by the compiler: each thread checks in.
    std::atomic<unsigned> joined{0};
    const int team = static_cast<int>(threads);
#pragma omp parallel num_threads(team)
    joined.fetch_add(1, std::memory_order_relaxed);
    team_starting = false;
}

std::string size_text(long double bytes) {
    return bytes >= gib ? fixed_text(bytes / gib, 1, " GiB") : fixed_text(bytes / 1e6L, 0, " MB");
}

machine_capacity this_machine() {
    // An unknown size leaves no bound rather than refusing every run.
    const long double memory = usable_memory_bytes();
    const char* bound = nullptr;
    if (std::isfinite(memory) && memory == soft_limit(RLIMIT_AS))
        bound = address_space_bound;
    else if (memory < physical_memory_bytes())
        bound = "the control group's memory limit";
    return {memory, static_cast<unsigned>(std::max(1, omp_get_max_threads())), bound};
}

long double depth_norm_bytes(std::uint32_t alphabet, std::uint32_t depth) {
    const long double k = alphabet;
    // 1 + k + … + k^depth words; pow overflows to infinity for the depths that never fit.
    const long double words = alphabet <= 1 ? static_cast<long double>(depth) + 1.0L
                                            : (std::pow(k, depth + 1.0L) - 1.0L) / (k - 1.0L);
    return words * bytes_per_norm_word;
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
         << static_cast<unsigned long long>(std::floor(share / bytes_per_norm_word)) << " fit ("
         << memory_text(machine) << " over " << thread_count(machine) << ", about "
         << static_cast<int>(bytes_per_norm_word) << " bytes a word)";
    return text.str();
}

long double growth_states(const inference_shape& shape) {
    const long double n = static_cast<long double>(shape.length);
    const long double k = shape.target_letters;
    if (k == 2.0L && shape.smallest_tolerance > 0.0) {
        const long double apart = 2.0L / shape.smallest_tolerance + 1.0L;
        return std::min(apart * shape.tolerances, n + 1.0L);
    }
    const long double by_values = k > 1.0L ? states_per_value_times_letters * n / (k - 1.0L) : n;
    return std::min(states_per_target_letter * (k + 1.0L) + by_values, n + 1.0L);
}

long double inference_bytes(const inference_shape& shape) {
    const long double a = shape.source_letters;
    const long double k = shape.target_letters;
    const long double states = growth_states(shape);
    // The derivative table is kept over the whole sweep; the growths share its words.
    const long double words = (states + sync_words_per_letter) * a;
    const long double derivatives = words * (k * bytes_per_count + bytes_per_word);
    // The candidates are the strongly connected pieces of each growth's table.
    const long double candidate_states =
        std::min(states, states_per_target_letter * (k + 1.0L)) * shape.tolerances;
    const long double row = a * bytes_per_transition + k * sizeof(double) + bytes_per_row;
    // A growth's map of distributions, its table and the split of it into pieces.
    const long double growth = states * (k * sizeof(double) + 2.0L * a * bytes_per_transition);
    return derivatives + candidate_states * row + growth;
}

std::optional<std::string> inference_refusal(const inference_shape& shape,
                                             const machine_capacity& machine) {
    const long double share = machine.memory_bytes / machine.threads;
    const long double needed = inference_bytes(shape);
    if (needed <= share) return std::nullopt;
    std::ostringstream text;
    text << "a target series of " << shape.target_letters << " symbols cannot run from a source of "
         << shape.source_letters << " symbols over " << shape.length
         << " values: one inference takes up to " << size_text(needed) << " (up to "
         << static_cast<unsigned long long>(growth_states(shape)) << " states, each derived for "
         << "every source symbol with a count of every target symbol), and "
         << thread_count(machine) << (machine.threads == 1 ? " has " : " share ")
         << memory_text(machine);
    return text.str();
}

long double record_list_bytes(std::uint64_t inferences) {
    // One block for the whole run's records, rounded up to whole pages; a record without a
    // model takes nothing beyond its own size.
    if (inferences == 0) return 0.0L;
    return static_cast<long double>(inferences) * sizeof(RECORD__) + page_bytes();
}

std::optional<std::string> record_refusal(std::uint64_t inferences,
                                          const machine_capacity& machine) {
    // A lower bound: the records themselves, without the tables of their models.
    const long double needed = record_list_bytes(inferences);
    if (needed <= machine.memory_bytes) return std::nullopt;
    std::ostringstream text;
    text << "the run's " << inferences << " inferences cannot be held: their records need at least "
         << size_text(needed) << ", more than the " << memory_text(machine);
    return text.str();
}

bool records_fit(std::uint64_t pairs, const run_settings& settings,
                 const machine_capacity& machine) {
    const std::uint64_t delays =
        settings.first_delay > settings.last_delay
            ? 0
            : std::uint64_t{settings.last_delay} - settings.first_delay + 1;
    // At most 2^32 delays times 2^64 pairs: counted in long double where it could wrap.
    const long double inferences = static_cast<long double>(delays) * pairs;
    const std::uint64_t count = inferences >= 0x1p64L ? ~std::uint64_t{0} : delays * pairs;
    const std::optional<std::string> refusal = record_refusal(count, machine);
    if (!refusal) return true;
    // What makes the count of inferences, and where a user sets it.
    tool_messages::refusal(*refusal + "; delays " + std::to_string(settings.first_delay) + " to " +
                           std::to_string(settings.last_delay) +
                           " (-B/-E, -d or OFFSET_MIN/OFFSET_MAX) over " + std::to_string(pairs) +
                           (pairs == 1 ? " pair" : " pairs"));
    return false;
}

std::uint64_t sweep_tolerances(const gParam& params) {
    const long double span = params.EPS_MAX_ - params.EPS_MIN_;
    const long double steps = span / params.EPS_STEP_;
    if (!(params.EPS_STEP_ > 0.0) || !std::isfinite(static_cast<double>(steps)) || steps < 0.0L)
        return 1;
    return static_cast<std::uint64_t>(std::floor(steps)) + 2;
}

bool work_fits(const series_list& series, const key_map& keymap, const gParam& params,
               const run_settings& settings, const machine_capacity& machine,
               const thread_room& room) {
    const std::uint64_t inferences =
        progress_total(keymap, settings.first_delay, settings.last_delay);
    if (inferences == 0) return true;
    // No more threads than the inferences the region runs, each in one at a time.
    machine_capacity busy = machine;
    busy.threads = std::min(
        machine.threads,
        loop_threads(parallel_items(series, keymap, settings.first_delay, settings.last_delay)));
    // The norm measures the target side, so the largest target alphabet decides it.
    std::uint32_t alphabet = 0;
    const inference_shape costliest =
        costliest_inference(series, keymap, params, settings.first_delay == 0, alphabet);
    const long double work =
        busy.threads * std::max(depth_norm_bytes(alphabet, params.EVALUATION_DEPTH),
                                inference_bytes(costliest)) +
        record_list_bytes(inferences);
    std::optional<std::string> refusal = thread_refusal(busy.threads, room);
    const std::optional<int> arenas = fit_to_address_space(busy, room, work);
    if (!refusal) refusal = depth_refusal(params.EVALUATION_DEPTH, alphabet, busy);
    if (!refusal) refusal = inference_refusal(costliest, busy);
    if (refusal) {
        tool_messages::refusal(*refusal);
        return false;
    }
    // Each thread would otherwise make an arena of its own on its first allocation.
    if (arenas) mallopt(M_ARENA_MAX, *arenas);
    return true;
}
