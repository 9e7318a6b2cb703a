// The outputs a run has in progress, and the end of the run by a signal or an exit from
// inside it: the files the run made for them are removed and each output is named. The
// signals are taken on one thread, which waits for no lock a writer holds while it is
// blocked: the list's lock is held only while the list itself changes.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace unfinished {

// Adds the output `label` ("the log file 's.log' (-l or LOGFILE)"), nothing on disk yet;
// returns its entry.
int add(const std::string& label);
// The entry is done (written, or its loss named): an end of the run no longer names it.
void drop(int entry);

// Around a step that makes, renames or writes in place one of the entry's files: an end of
// the run that comes meanwhile waits a moment for it, and one that has come holds the
// thread at `begin_step` for good, so that nothing new is made once the run ends.
void begin_step(int entry);
void end_step(int entry);

// The file the run made for the entry: `name` in the directory `at`, the file `made` (the
// one an end of the run removes, as long as `name` still names it).
void set_file(int entry, int at, const std::string& name, const struct stat& made);
// The entry has no file of the run's on disk (renamed into place, or kept and named).
void clear_file(int entry);
// The program `writer` writes the entry's file (0: no longer); an end of the run ends it first.
void set_writer(int entry, pid_t writer);

// Called first in main: blocks for every later thread the signals another process sends to
// end a run (one ignored at the start stays so), starts the one thread that takes them, and
// ignores SIGXFSZ (a write past the file-size limit fails instead).
void take_ending_signals();

// The signal mask a program the run starts is given: the one the run was started with.
const sigset_t& started_mask();

// Removes the files in progress, naming none (the end's own message says why).
void remove_all();

}  // namespace unfinished
