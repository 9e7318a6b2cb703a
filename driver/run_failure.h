// How a run ends on an exception it cannot go on from: a failed allocation is named on
// standard error and ends the run with status 1, wherever it happens, the parallel loop
// included.
#pragma once

// From here on the run has happened: a failed allocation no longer says "nothing was run".
void note_loop_started();

// Names an allocation that failed (the exception being handled) on standard error, in one
// line starting "vantrel: out of memory: " (a refusal before `note_loop_started`); false,
// and nothing written, for any other.
bool report_allocation_failure();

// Ends the process at once on the exception being handled, for places an exception may not
// leave (a parallel region, the terminate handler): standard output is flushed, so that
// the lines already written stay, the outputs' temporaries are removed, then a failed
// allocation is named and ends with status 1, and anything else aborts. Other threads are not
// waited for.
[[noreturn]] void end_on_exception();
