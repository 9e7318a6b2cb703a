// The list of the files a run has in progress, and the thread that ends the run on a signal.
#include "driver/unfinished_outputs.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <thread>

#include "foundation/tool_messages.h"

namespace unfinished {

namespace {

struct entry {
    std::string path;  // the file to remove; empty while nothing is on disk
    std::string label;
    int at = AT_FDCWD;  // the directory `path` is found from
    pid_t writer = 0;   // a program writing the file for the run
};

std::mutex list_lock;
std::map<int, entry> entries;  // by entry number: in the order the files were begun
int next_entry = 0;
sigset_t mask_at_start;

// The signals whose default action ends the run, and which a user, a job scheduler or a
// limit sends to end it (SIGXCPU: the CPU time limit), by name.
struct ending_signal {
    int number;
    const char* name;
};
constexpr ending_signal ending_signals[] = {
    {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},   {SIGHUP, "SIGHUP"},
    {SIGQUIT, "SIGQUIT"}, {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},
    {SIGALRM, "SIGALRM"}, {SIGXCPU, "SIGXCPU"}, {SIGVTALRM, "SIGVTALRM"},
};

const char* signal_name(int signal) {
    for (const ending_signal& s : ending_signals)
        if (s.number == signal) return s.name;
    return "a signal";
}

// Removes the entry's file (a plain file only); a program writing it is ended first, with
// its process group, or it would make the file again once the run is gone.
void remove_file(const entry& e) {
    if (e.writer > 0 && (::kill(-e.writer, SIGKILL) == 0 || ::kill(e.writer, SIGKILL) == 0))
        while (::waitpid(e.writer, nullptr, 0) < 0 && errno == EINTR) {
        }
    struct stat st;
    if (!e.path.empty() && ::fstatat(e.at, e.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode))
        ::unlinkat(e.at, e.path.c_str(), 0);
}

bool end_all_held(const std::string& cause) {
    tool_messages::release();
    for (const auto& [number, e] : entries) {
        remove_file(e);
        tool_messages::notice(cause + ": " + e.label + " was not written");
    }
    const bool named = !entries.empty();
    entries.clear();
    return named;
}

// Ends the run on the first ending signal; a second one stays pending on the blocked mask.
void take_signals(sigset_t set) {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    std::fflush(stdout);
    const std::lock_guard<std::mutex> lock(list_lock);
    const std::string cause = std::string("ended by ") + signal_name(signal);
    if (!end_all_held(cause)) tool_messages::notice(cause);
    std::_Exit(1);
}

// An exit from a library (the parallel runtime failing to start a thread) ends the files too.
void on_exit_inside_the_run() { end_all("the run ended early"); }

}  // namespace

std::unique_lock<std::mutex> hold() { return std::unique_lock<std::mutex>(list_lock); }

int add(const std::string& path, const std::string& label, int at) {
    entries.emplace(next_entry, entry{path, label, at, 0});
    return next_entry++;
}

void set_path(int number, const std::string& path) {
    const auto it = entries.find(number);
    if (it != entries.end())
        it->second = entry{path, it->second.label, AT_FDCWD, it->second.writer};
}

void set_writer(int number, pid_t writer) {
    const auto it = entries.find(number);
    if (it != entries.end()) it->second.writer = writer;
}

void drop(int number) { entries.erase(number); }

void remove_all() {
    const std::lock_guard<std::mutex> lock(list_lock);
    tool_messages::release();
    for (const auto& [number, e] : entries) remove_file(e);
    entries.clear();
}

bool end_all(const std::string& cause) {
    const std::lock_guard<std::mutex> lock(list_lock);
    return end_all_held(cause);
}

const sigset_t& started_mask() { return mask_at_start; }

void take_ending_signals() {
    std::signal(SIGXFSZ, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    // A signal the run was started with ignored (a job started under nohup) stays ignored.
    for (const ending_signal& s : ending_signals) {
        struct sigaction before {};
        if (::sigaction(s.number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaddset(&set, s.number);
    }
    pthread_sigmask(SIG_BLOCK, &set, &mask_at_start);
    try {
        std::thread(take_signals, set).detach();
    } catch (...) {
        // No thread to take them: the signals end the run as they would without it.
        pthread_sigmask(SIG_SETMASK, &mask_at_start, nullptr);
    }
    std::atexit(on_exit_inside_the_run);
}

}  // namespace unfinished
