// The list of the outputs a run has in progress, and the thread that ends the run on a signal.
#include "driver/unfinished_outputs.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/tool_messages.h"

namespace unfinished {

namespace {

struct entry {
    std::string label;
    std::string name;  // the run's own file, in `at`; empty while there is none
    int at = AT_FDCWD;
    dev_t dev = 0;
    ino_t ino = 0;
    pid_t writer = 0;  // a program writing the file for the run
    bool in_step = false;
};

// Held only while the list changes, never across a call that may block.
std::mutex list_lock;
std::map<int, entry> entries;  // by entry number: in the order the outputs were begun
int next_entry = 0;
bool ending = false;  // an end of the run has begun; no step starts from here on
sigset_t mask_at_start;

// The signals that end a run by default and that another process (a user, a job scheduler,
// a limit) sends to end it: all but SIGKILL and the faults a thread raises itself.
std::vector<int> ending_signals() {
    std::vector<int> numbers{SIGTERM, SIGINT,    SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM,
                             SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT, SIGIO};
    for (int rt = SIGRTMIN; rt <= SIGRTMAX; ++rt) numbers.push_back(rt);
    return numbers;
}

// "SIGTERM", "SIGRTMIN+3".
std::string signal_name(int signal) {
    if (signal >= SIGRTMIN && signal <= SIGRTMAX)
        return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : "a signal";
}

// Ends the entry's program with its process group, or it would make the file again once
// the run is gone; then removes the entry's file, if `name` still names the file the run made.
void remove_file(const entry& e) {
    if (e.writer > 0 && (::kill(-e.writer, SIGKILL) == 0 || ::kill(e.writer, SIGKILL) == 0))
        while (::waitpid(e.writer, nullptr, 0) < 0 && errno == EINTR) {
        }
    struct stat st;
    if (!e.name.empty() && ::fstatat(e.at, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == e.dev && st.st_ino == e.ino)
        ::unlinkat(e.at, e.name.c_str(), 0);
}

// Takes the list from every later step; waits, up to most of a second, for the steps under
// way to end, so that what they made is on the list.
std::map<int, entry> take_list() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    std::unique_lock<std::mutex> held(list_lock);
    if (ending) {
        // Another thread ends the run, and exits the process.
        held.unlock();
        for (;;) ::pause();
    }
    ending = true;
    const auto in_step = [] {
        for (const auto& numbered : entries)
            if (numbered.second.in_step) return true;
        return false;
    };
    while (in_step() && std::chrono::steady_clock::now() < until) {
        held.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        held.lock();
    }
    std::map<int, entry> taken;
    taken.swap(entries);
    return taken;
}

// Writes `text` to standard error with the system's own write: no stream lock, which a
// writer blocked on standard output or error may hold.
void say(const std::string& text) {
    const std::string line = tool_messages::prefix + text + "\n";
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Removes every file in progress and names each output "CAUSE: LABEL was not written";
// whether any was named.
bool end_all(const std::string& cause) {
    const std::map<int, entry> taken = take_list();
    for (const auto& numbered : taken) remove_file(numbered.second);
    for (const auto& numbered : taken)
        say(cause + ": " + numbered.second.label + " was not written");
    return !taken.empty();
}

// Ends the run on the first ending signal; a second one stays pending on the blocked mask.
void take_signals(sigset_t set) {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    const std::string cause = "ended by " + signal_name(signal);
    if (!end_all(cause)) say(cause);
    std::_Exit(1);
}

// An exit from a library (the parallel runtime failing to start a thread) ends the files too.
// The notices held until then go out first, in order.
void on_exit_inside_the_run() {
    tool_messages::release();
    end_all("the run ended early");
}

template <class Change>
void change(int number, Change apply) {
    const std::lock_guard<std::mutex> held(list_lock);
    const auto it = entries.find(number);
    if (it != entries.end()) apply(it->second);
}

}  // namespace

int add(const std::string& label) {
    const std::lock_guard<std::mutex> held(list_lock);
    entry e;
    e.label = label;
    entries.emplace(next_entry, std::move(e));
    return next_entry++;
}

void drop(int number) {
    const std::lock_guard<std::mutex> held(list_lock);
    entries.erase(number);
}

void begin_step(int number) {
    {
        const std::lock_guard<std::mutex> held(list_lock);
        if (!ending) {
            const auto it = entries.find(number);
            if (it != entries.end()) it->second.in_step = true;
            return;
        }
    }
    // The run is ending on another thread, which exits the process.
    for (;;) ::pause();
}

void end_step(int number) {
    change(number, [](entry& e) { e.in_step = false; });
}

void set_file(int number, int at, const std::string& name, const struct stat& made) {
    change(number, [&](entry& e) {
        e.at = at;
        e.name = name;
        e.dev = made.st_dev;
        e.ino = made.st_ino;
    });
}

void clear_file(int number) {
    change(number, [](entry& e) { e.name.clear(); });
}

void set_writer(int number, pid_t writer) {
    change(number, [&](entry& e) { e.writer = writer; });
}

void remove_all() {
    tool_messages::release();
    for (const auto& numbered : take_list()) remove_file(numbered.second);
}

const sigset_t& started_mask() { return mask_at_start; }

void take_ending_signals() {
    std::signal(SIGXFSZ, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    // A signal the run was started with ignored (a job started under nohup) stays ignored.
    for (const int number : ending_signals()) {
        struct sigaction before {};
        if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaddset(&set, number);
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
