// Refusal of runs that cannot fit: estimates of the memory a depth norm and the record
// list take, against the memory the process may use.
#include "driver/work_limits.h"

#include <omp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

std::string in_mib(long double bytes) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(1);
    text << bytes / (1024.0L * 1024.0L) << " MiB";
    return text.str();
}

// "1 thread", "8 threads".
std::string thread_count(const machine_capacity& machine) {
    return std::to_string(machine.threads) + (machine.threads == 1 ? " thread" : " threads");
}

constexpr long double unbounded = std::numeric_limits<long double>::infinity();

// The runtime lays out a start record for each thread it starts on the stack of the thread
// that starts them: 1000 threads started from a 256 KiB stack and 2000 did not, 500 from
// 128 KiB and 1000 did not, so a record takes 128 to 256 bytes.
constexpr long double start_record_bytes = 256.0L;

// The first number in `path` (a file such as /proc/sys/kernel/pid_max); `otherwise` when
// it cannot be read.
std::uint64_t number_in(const char* path, std::uint64_t otherwise) {
    std::ifstream in(path);
    std::uint64_t n = 0;
    return in >> n ? n : otherwise;
}

// The tasks the process's control group may hold (pids.max, version 1 or 2 of the
// hierarchy under /sys/fs/cgroup); `otherwise` when it sets no limit.
std::uint64_t cgroup_tasks(std::uint64_t otherwise) {
    std::ifstream in("/proc/self/cgroup");
    for (std::string line; std::getline(in, line);) {
        // "hierarchy:controllers:path"; version 2 has no controllers.
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        if (controllers != "pids" && !controllers.empty()) continue;
        const std::string dir = std::string("/sys/fs/cgroup") + (controllers.empty() ? "" : "/pids") +
                                line.substr(second + 1);
        const std::uint64_t limit = number_in((dir + "/pids.max").c_str(), otherwise);
        if (limit != otherwise) return limit;
    }
    return otherwise;
}

// The soft limit of `resource`; infinite when there is none.
long double soft_limit(int resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return unbounded;
    return static_cast<long double>(limit.rlim_cur);
}

// OMP_STACKSIZE as the runtime reads it: a size with an optional unit B, K, M or G (K when
// there is none); nothing when it is not set or not such a size.
std::optional<long double> stack_setting() {
    const char* text = std::getenv("OMP_STACKSIZE");
    if (!text) return std::nullopt;
    char* end = nullptr;
    const unsigned long long size = std::strtoull(text, &end, 10);
    if (end == text) return std::nullopt;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(*end)));
    const long double scale = unit == 'B' ? 1.0L
                              : unit == 'M' ? 1024.0L * 1024.0L
                              : unit == 'G' ? 1024.0L * 1024.0L * 1024.0L
                                            : 1024.0L;
    return static_cast<long double>(size) * scale;
}

// The stack the runtime gives each thread it starts, and the guard page below it.
long double thread_stack_bytes() {
    const auto page = static_cast<long double>(std::max(1L, sysconf(_SC_PAGESIZE)));
    if (const std::optional<long double> set = stack_setting()) return *set + page;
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
    std::ifstream in("/proc/self/statm");
    long double pages = 0.0L;
    in >> pages;
    return pages * static_cast<long double>(std::max(1L, sysconf(_SC_PAGESIZE)));
}

}  // namespace

thread_room this_system() {
    const std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t tasks =
        std::min({number_in("/proc/sys/kernel/pid_max", none),
                  number_in("/proc/sys/kernel/threads-max", none), cgroup_tasks(none)});
    // The kernel does not hold root to its process limit.
    const long double nproc = getuid() == 0 ? unbounded : soft_limit(RLIMIT_NPROC);
    const std::uint64_t processes =
        std::isinf(nproc) ? none : static_cast<std::uint64_t>(nproc);
    return {tasks, processes, thread_stack_bytes(), soft_limit(RLIMIT_AS) - mapped_bytes(),
            soft_limit(RLIMIT_STACK)};
}

std::optional<std::string> thread_refusal(unsigned threads, const thread_room& room) {
    if (threads <= 1) return std::nullopt;
    // The loop's first thread is the one that runs already.
    const long double started = threads - 1.0L;
    std::ostringstream reason;
    if (threads > room.tasks)
        reason << "the system runs at most " << room.tasks
               << " tasks (kernel.pid_max, kernel.threads-max or the control group's pids.max)";
    else if (threads > room.user_processes)
        reason << "RLIMIT_NPROC (ulimit -u) allows " << room.user_processes
               << " processes of this user";
    else if (started * room.stack_bytes > room.address_space_left)
        reason << "their stacks of " << in_mib(room.stack_bytes)
               << " each (OMP_STACKSIZE or the default) need " << in_gib(started * room.stack_bytes)
               << " of address space, and " << in_gib(std::max(0.0L, room.address_space_left))
               << " are left below RLIMIT_AS (ulimit -v)";
    else if (started * start_record_bytes > room.main_stack_bytes / 2.0L)
        reason << "the runtime starts them from the main stack, about "
               << static_cast<int>(start_record_bytes) << " bytes of it a thread, and half of its "
               << in_mib(room.main_stack_bytes) << " (RLIMIT_STACK, ulimit -s) is left to the run";
    else
        return std::nullopt;
    return "the loop cannot start its " + std::to_string(threads) +
           " threads (OMP_NUM_THREADS, at most one an inference): " + reason.str();
}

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
std::string delay_range_text(std::uint64_t pairs, const run_settings& settings) {
    return "delays " + std::to_string(settings.first_delay) + " to " +
           std::to_string(settings.last_delay) + " (-B/-E, -d or OFFSET_MIN/OFFSET_MAX) over " +
           std::to_string(pairs) + (pairs == 1 ? " pair" : " pairs");
}

}  // namespace

bool records_fit(std::uint64_t pairs, const run_settings& settings,
                 const machine_capacity& machine) {
    const std::uint64_t delays = settings.first_delay > settings.last_delay
                                     ? 0
                                     : std::uint64_t{settings.last_delay} - settings.first_delay + 1;
    // At most 2^32 delays times 2^64 pairs: counted in long double where it could wrap.
    const long double inferences = static_cast<long double>(delays) * pairs;
    const std::uint64_t count = inferences >= 0x1p64L ? ~std::uint64_t{0} : delays * pairs;
    std::optional<std::string> refusal = record_refusal(count, machine);
    if (!refusal) return true;
    tool_messages::refusal(*refusal + "; " + delay_range_text(pairs, settings));
    return false;
}

bool work_fits(const series_list& series, const key_map& keymap, const gParam& params,
               const run_settings& settings, const machine_capacity& machine,
               const thread_room& room) {
    if (progress_total(keymap, settings.first_delay, settings.last_delay) == 0) return true;
    // The norm and the probability tables measure the target side, so the largest
    // target alphabet decides.
    std::uint32_t alphabet = 0;
    for (const auto& entry : keymap)
        if (entry.first < series.size() && !entry.second.empty())
            alphabet = std::max(alphabet,
                                target_alphabet(series[entry.first], settings.first_delay == 0));
    // The loop starts no more threads than the inferences its region runs, and each
    // thread is inside one norm at a time.
    machine_capacity busy = machine;
    busy.threads = std::min(
        machine.threads,
        loop_threads(parallel_items(series, keymap, settings.first_delay, settings.last_delay)));
    std::optional<std::string> refusal = thread_refusal(busy.threads, room);
    if (!refusal) refusal = depth_refusal(params.EVALUATION_DEPTH, alphabet, busy);
    if (!refusal) refusal = alphabet_refusal(alphabet, busy);
    if (refusal) tool_messages::refusal(*refusal);
    return !refusal;
}
