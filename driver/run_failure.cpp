// The out-of-memory message and the immediate end of the process on an exception.
#include "driver/run_failure.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>

#include "driver/unfinished_outputs.h"
#include "foundation/tool_messages.h"

namespace {

// Set once the loop starts: a failure before it refuses the run, one after it ends a run
// that did happen.
bool loop_started = false;

// The out-of-memory message, a refusal until the loop starts.
void report(const std::string& text) {
    if (loop_started)
        tool_messages::notice(text);
    else
        tool_messages::refusal(text);
}

}  // namespace

void note_loop_started() { loop_started = true; }

bool report_allocation_failure() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        report("out of memory: the run needs more memory than this machine can give");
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
