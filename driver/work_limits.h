// The checks that refuse, before the loop, a run whose work cannot fit this machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "automata/gparam.h"
#include "driver/run.h"

struct machine_capacity {
    long double memory_bytes;
    unsigned threads;
    const char* bound = nullptr;  // e.g. "the address-space limit (ulimit -v)"; none: the machine's
};

// The memory this process may use and the parallel runtime's thread count.
machine_capacity this_machine();

// "307 MB", "15.5 GiB": sizes from 1 GiB in GiB, smaller ones in whole MB.
std::string size_text(long double bytes);

// What the threads of the loop take beside the work. Infinite: no bound.
struct thread_room {
    long double stack_bytes;         // the runtime's stack for one thread, its guard page included
    long double address_space_left;  // RLIMIT_AS less what the process maps already
    long double main_stack_bytes;    // RLIMIT_STACK: the runtime starts its threads from there
};

thread_room this_system();

// Why `threads` threads cannot start within `room`, or nothing when they may.
std::optional<std::string> thread_refusal(unsigned threads, const thread_room& room);

// Starts the runtime's team of `threads` threads, which it keeps for the loop. When the
// system cannot start one, the runtime exits with status 1, which then ends as a refusal.
void start_loop_team(unsigned threads);

// Bytes one depth norm over `alphabet` letters takes at `depth` (infinite when it overflows).
long double depth_norm_bytes(std::uint32_t alphabet, std::uint32_t depth);

// Why `depth` over `alphabet` letters cannot run, one norm per thread, or nothing.
std::optional<std::string> depth_refusal(std::uint32_t depth, std::uint32_t alphabet,
                                         const machine_capacity& machine);

// What decides the memory of one inference.
struct inference_shape {
    std::uint32_t source_letters;
    std::uint32_t target_letters;  // of the delayed target
    std::uint64_t length;          // of the shorter of the two
    std::uint64_t tolerances;      // visited by the sweep
    double smallest_tolerance;     // its first, EPS_MIN_
};

// Tolerances the sweep of `params` visits, or one more where rounding could add one.
std::uint64_t sweep_tolerances(const gParam& params);

// States the growths of the sweep found together for `shape`, at most.
long double growth_states(const inference_shape& shape);

// Bytes one inference of `shape` takes at most.
long double inference_bytes(const inference_shape& shape);

// Why an inference of `shape` cannot run, one per thread, or nothing.
std::optional<std::string> inference_refusal(const inference_shape& shape,
                                             const machine_capacity& machine);

// Bytes the loop's list of `inferences` records takes before any model is added.
long double record_list_bytes(std::uint64_t inferences);

// Why `inferences` records cannot be held at once, or nothing.
std::optional<std::string> record_refusal(std::uint64_t inferences,
                                          const machine_capacity& machine);

// Refuses when the records of `pairs` pairs over the delay range cannot be held.
bool records_fit(std::uint64_t pairs, const run_settings& settings,
                 const machine_capacity& machine = this_machine());

// Refuses when the threads, the largest norm or the costliest inference cannot fit; under an
// address-space limit the allocator's arenas are bounded to those it leaves room for.
bool work_fits(const series_list& series, const key_map& keymap, const gParam& params,
               const run_settings& settings, const machine_capacity& machine = this_machine(),
               const thread_room& room = this_system());
