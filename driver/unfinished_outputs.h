// The files a run has in progress, and the end of the run by a signal or an exit from inside
// it: each is removed and its output named. The signals are taken on one thread, under the
// lock a writer holds while it makes, renames or hands on a file, so the list tells the truth.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>

#include <mutex>
#include <string>

namespace unfinished {

// Held while the file system and the list change together, and by the four calls below.
std::unique_lock<std::mutex> hold();

// Adds the file at `path` (empty: nothing on disk yet; found from the directory `at`) of the
// output `label` ("the log file 's.log' (-l or LOGFILE)"); returns its entry.
int add(const std::string& path, const std::string& label, int at = AT_FDCWD);
// The entry's file is now at `path` (empty: nothing to remove), of the working directory.
void set_path(int entry, const std::string& path);
// The program `writer` writes the entry's file (0: no longer); an end of the run ends it first.
void set_writer(int entry, pid_t writer);
// The entry is done: its file is no longer removed.
void drop(int entry);

// Called first in main: blocks the ending signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM; one ignored at the start stays so) for every later
// thread, starts the one that takes them, and ignores SIGXFSZ (a write past it fails).
void take_ending_signals();

// The signal mask a program the run starts is given: the one the run was started with.
const sigset_t& started_mask();

// Removes every file in progress, naming none (the end's own message says why).
void remove_all();

// Removes every file in progress, naming each "CAUSE: the log file 's.log' (-l or LOGFILE)
// was not written"; whether any was named.
bool end_all(const std::string& cause);

}  // namespace unfinished
