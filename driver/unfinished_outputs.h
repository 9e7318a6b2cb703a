// The files a run has in progress, and the end of the run by a signal or by an exit from
// inside it: every file in progress is removed and its output named as not written. The
// ending signals are taken on one thread of their own, in ordinary code, under the lock that
// a writer holds while it makes, renames or hands on a file, so the list always tells the
// truth when the end looks at it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>

#include <mutex>
#include <string>

namespace unfinished {

// Held while the file system and the list change together.
std::unique_lock<std::mutex> hold();

// Adds the file at `path` (empty: nothing on disk yet; found from the directory descriptor
// `at`) of the output `label` ("the log file 's.log' (-l or LOGFILE)"); returns its entry.
// The caller holds the lock.
int add(const std::string& path, const std::string& label, int at = AT_FDCWD);
// The entry's file is now at `path` (empty: nothing to remove), a path of the working
// directory. The caller holds the lock.
void set_path(int entry, const std::string& path);
// The program `writer` writes the entry's file (0: no longer); an end of the run ends it
// first. The caller holds the lock.
void set_writer(int entry, pid_t writer);
// The entry is done: its file is no longer removed. The caller holds the lock.
void drop(int entry);

// Blocks the ending signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
// SIGXCPU, SIGVTALRM) on the calling thread, so that every thread started later inherits
// the mask, and starts the thread that takes them; a signal the process was started with
// ignored stays ignored. Ignores SIGXFSZ, so that a write beyond the file-size limit fails
// with EFBIG. An exit from inside the run (the parallel runtime failing to start a thread)
// removes the files in progress and names their outputs too. Called first in main, before
// any other thread exists.
void take_ending_signals();

// The signal mask a program the run starts is given: the one the run was started with.
const sigset_t& started_mask();

// Removes every file in progress, naming none (the end's own message says why).
void remove_all();

// Removes every file in progress and names its output as "CAUSE: the log file 's.log' (-l
// or LOGFILE) was not written"; whether any was named.
bool end_all(const std::string& cause);

}  // namespace unfinished
