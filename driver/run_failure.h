// How a run ends on an exception it cannot go on from: a failed allocation is named on
// standard error and ends the run with status 1, wherever it happens.
#pragma once

// From here on the run has happened: a failed allocation no longer says "nothing was run".
void note_loop_started();

// Names a failed allocation (the exception being handled) on standard error; false, and
// nothing written, for any other exception.
bool report_allocation_failure();

// Ends the process at once on the exception being handled, for places an exception may not
// leave: a failed allocation with status 1, else an abort.
[[noreturn]] void end_on_exception();
