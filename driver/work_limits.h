// The checks that refuse, before the loop starts, a run whose work cannot fit this
// machine: the words every depth norm enumerates, the tables of an inference over a large
// target alphabet, the records the loop keeps and the threads it starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "automata/gparam.h"
#include "driver/run.h"

// What the run may use: usable memory in bytes and the threads of the parallel loop.
struct machine_capacity {
    long double memory_bytes;
    unsigned threads;
};

// The memory this process may use (physical memory, cgroup limit, address-space limit)
// and the parallel runtime's thread count.
machine_capacity this_machine();

// What bounds the threads the loop may start. Infinite (or the largest count): no bound.
struct thread_room {
    std::uint64_t tasks;            // the system's tasks: pid_max, threads-max, pids.max
    std::uint64_t user_processes;   // RLIMIT_NPROC, where it applies (not to root)
    long double stack_bytes;        // the runtime's stack for one thread, its guard page included
    long double address_space_left; // RLIMIT_AS less what the process maps already
    long double main_stack_bytes;   // RLIMIT_STACK: the runtime starts its threads from there
};

// The thread room of this process, as the system and the parallel runtime set it.
thread_room this_system();

// Why `threads` threads cannot be started within `room`, or nothing when they can.
std::optional<std::string> thread_refusal(unsigned threads, const thread_room& room);

// Bytes one depth norm over `alphabet` letters takes at `depth`: it enumerates every word
// of length 0 … depth, each kept in the stream's word table (infinite when it overflows).
long double depth_norm_bytes(std::uint32_t alphabet, std::uint32_t depth);

// Why `depth` over `alphabet` letters cannot run with one norm per thread at a time, or
// nothing when it fits.
std::optional<std::string> depth_refusal(std::uint32_t depth, std::uint32_t alphabet,
                                         const machine_capacity& machine);

// Bytes one inference takes for a target of `alphabet` symbols: its candidates' tables grow
// with the square of the target's symbol count.
long double target_alphabet_bytes(std::uint32_t alphabet);

// Why an inference over a target of `alphabet` symbols cannot run with one inference per
// thread at a time, or nothing when it fits.
std::optional<std::string> alphabet_refusal(std::uint32_t alphabet,
                                            const machine_capacity& machine);

// Bytes the loop's list of `inferences` records takes before any model is added (the
// records of delays past a target's end never get one): a lower bound of the run's records.
long double record_list_bytes(std::uint64_t inferences);

// Why `inferences` records cannot be held at once, or nothing when they fit.
std::optional<std::string> record_refusal(std::uint64_t inferences,
                                          const machine_capacity& machine);

// Checks that the records of `pairs` selected pairs over the delay range of `settings` can
// be held, before the pairs are built; refuses on standard error, naming the delays and the
// pairs, and returns false when they cannot.
bool records_fit(std::uint64_t pairs, const run_settings& settings,
                 const machine_capacity& machine = this_machine());

// Checks the run of `keymap` over `series` with the evaluation depth of `params` (the
// target streams' alphabets decide the norm's words) and the threads the loop starts over
// the delay range of `settings` (whose records records_fit has let pass); refuses on
// standard error and returns false when it cannot fit.
bool work_fits(const series_list& series, const key_map& keymap, const gParam& params,
               const run_settings& settings, const machine_capacity& machine = this_machine(),
               const thread_room& room = this_system());
