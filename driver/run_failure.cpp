// The out-of-memory message and the immediate end of the process on an exception.
#include "driver/run_failure.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>

#include "driver/unfinished_outputs.h"
#include "driver/work_limits.h"
#include "foundation/tool_messages.h"

namespace {

// Set once the loop starts: a failure before it refuses the run, one after it ends the run.
bool loop_started = false;

// The out-of-memory message, a refusal until the loop starts.
void report(const std::string& text) {
    (loop_started ? tool_messages::notice : tool_messages::refusal)(text);
}

// "this machine can give", or the limit that bounds the memory: "the address-space limit
// (ulimit -v) of 210 MB allows".
std::string memory_source() {
    try {
        const machine_capacity machine = this_machine();
        if (machine.bound)
            return std::string(machine.bound) + " of " + size_text(machine.memory_bytes) +
                   " allows";
    } catch (...) {
        // Too little memory left to read the limits: the plain message.
    }
    return "this machine can give";
}

}  // namespace

void note_loop_started() { loop_started = true; }

bool report_allocation_failure() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        report("out of memory: the run needs more memory than " + memory_source());
    } catch (const std::length_error& e) {
        report(std::string("out of memory: a size beyond what this machine can hold (") + e.what() +
               ")");
    } catch (...) {
        return false;
    }
    return true;
}

void end_on_exception() {
    // _Exit flushes nothing: what the run wrote to standard output is pushed out first.
    std::cout.flush();
    std::fflush(stdout);
    // The outputs' temporaries go with the run; the earlier files stay as they were.
    unfinished::remove_all();
    if (std::current_exception() && report_allocation_failure()) std::_Exit(1);
    std::abort();
}
