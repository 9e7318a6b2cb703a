// Runs the built tool as a child process in a directory and collects its standard output,
// standard error and exit status, for the end-to-end tests of the command line; feeds its
// standard input, a socket or a named pipe from a thread; starts it under resource limits or
// as another user, and acts during the run (a signal, a directory replaced) once a file it
// writes appears.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/pipe_feed.h"

extern char** environ;

namespace tool_process {

using pipe_feed::fifo_feed;

struct outcome {
    std::string out, err;
    int status = -1;  // -1 when the tool did not end by itself
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tool the tests run: VANTREL_TEST_BINARY when set (to try the rows on another build),
// else the one built with the tests.
inline const char* tool_binary() {
    const char* other = std::getenv("VANTREL_TEST_BINARY");
    return other && *other ? other : VANTREL_BINARY;
}

// What is done to the running tool, or around it, once `ready` holds (polled every
// millisecond): `act` is called once with its process id.
struct step {
    std::function<bool()> ready;
    std::function<void(pid_t)> act;
};

// A step that sends the tool `number`, `times` times in a row, once `ready` holds.
inline step send_signal(std::function<bool()> ready, int number = SIGTERM, int times = 1) {
    return {std::move(ready), [number, times](pid_t tool) {
                for (int i = 0; i < times; ++i) kill(tool, number);
            }};
}

// A condition that holds once something exists at `path` (a link is not followed).
inline std::function<bool()> exists(const std::string& path) {
    return [path] { return std::filesystem::exists(std::filesystem::symlink_status(path)); };
}

// The unprivileged user and group a run may be started as (nobody, nogroup).
constexpr uid_t other_user = 65534;

// How the tool is started: where its standard output goes (empty: a file that is read
// back), the limit on its address space in bytes (0: none), the bytes written to its
// standard input through a pipe (none: it inherits the test's), and the seconds after
// which it is killed (0: never; the outcome's status is then -1).
struct launch {
    std::string stdout_path;
    rlim_t address_space = 0;
    std::optional<std::string> stdin_bytes = std::nullopt;
    unsigned timeout_seconds = 0;
    unsigned threads = 1;               // threads of the parallel loop (OMP_NUM_THREADS)
    std::vector<std::string> env = {};  // "NAME=value" entries over the test's environment
    bool stdout_append = false;         // standard output appends to `stdout_path` (">>")
    // Standard output is the write end of a pipe whose read end is closed, as `| head -c 0`
    // leaves it; the outcome's `out` is then empty.
    bool stdout_closed = false;
    // The tool starts with no standard output descriptor at all, as `>&-` leaves it.
    bool stdout_descriptor_closed = false;
    int stdout_fd = -1;         // standard output is this descriptor of the test (-1: as above)
    bool stdin_socket = false;  // `stdin_bytes` come through a socket, not a pipe
    // Standard error goes to this file of the directory (empty: one read back), appended to
    // when `stderr_append` (as "2>> d.txt"); the outcome's `err` is then that file's text.
    std::string stderr_name = "";
    bool stderr_append = false;
    int stderr_fd = -1;    // standard error is this descriptor of the test (-1: as above)
    rlim_t stack = 0;      // RLIMIT_STACK in bytes (0: the test's own)
    rlim_t file_size = 0;  // RLIMIT_FSIZE in bytes (0: the test's own)
    // The user (and group of the same number) the tool runs as (0: the test's own); only a
    // test run as root can start it so, see `other_user_reason`.
    uid_t user = 0;
    std::optional<step> during = std::nullopt;  // done once while the tool runs
};

// Why the tool cannot be run as `other_user` in `dir` ("" when it can): the test must run
// as root, and the binary and `dir` must be reachable by that user. `dir` and the
// directories above it up to the first one the test did not make are opened to others.
inline std::string other_user_reason(const std::string& dir) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) return "the tests do not run as root, so cannot start another user";
    for (fs::path p = fs::absolute(dir); p.has_relative_path(); p = p.parent_path()) {
        struct stat st;
        if (::stat(p.c_str(), &st) != 0) return "cannot look at " + p.string();
        if (st.st_mode & S_IXOTH) continue;
        if (p.string().rfind(fs::absolute(dir).parent_path().string(), 0) != 0)
            return p.string() + " is not reachable by another user";
        ::chmod(p.c_str(), st.st_mode | S_IXOTH);
    }
    for (fs::path p = fs::path(tool_binary()).parent_path(); p.has_relative_path();
         p = p.parent_path()) {
        struct stat st;
        if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return "the binary's directory " + p.string() + " is not reachable by another user";
    }
    return "";
}

// Waits for `child`; kills it once `timeout_seconds` (0: none) have passed, and takes the
// step `during` once that is ready. Its exit status, or -1 when it did not end by itself.
inline int wait_for(pid_t child, unsigned timeout_seconds,
                    const std::optional<step>& during = std::nullopt) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    bool taken = !during;
    int wstatus = 0;
    for (;;) {
        const bool poll = timeout_seconds || !taken;
        const pid_t done = waitpid(child, &wstatus, poll ? WNOHANG : 0);
        if (done == child) return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        if (done < 0) return -1;
        if (!taken && during->ready()) {
            during->act(child);
            taken = true;
        }
        if (timeout_seconds && std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &wstatus, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(taken ? 5 : 1));
    }
}

namespace detail {

// The environment of a run: OMP_NUM_THREADS and `how.env` over the test's own entries.
inline std::vector<std::string> environment(const launch& how) {
    std::vector<std::string> env_text{"OMP_NUM_THREADS=" + std::to_string(how.threads)};
    env_text.insert(env_text.end(), how.env.begin(), how.env.end());
    const std::size_t set_here = env_text.size();
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (std::size_t i = 0; i < set_here; ++i)
            replaced = replaced || env_text[i].rfind(name, 0) == 0;
        if (!replaced) env_text.push_back(entry);
    }
    return env_text;
}

inline std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (std::string& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

inline bool set_limit(int resource, rlim_t bytes) {
    const rlimit limit{bytes, bytes};
    return bytes == 0 || setrlimit(resource, &limit) == 0;
}

// In the child: the limits and the user of `how`; false when one cannot be set.
inline bool take_limits_and_user(const launch& how) {
    if (!set_limit(RLIMIT_AS, how.address_space) || !set_limit(RLIMIT_STACK, how.stack) ||
        !set_limit(RLIMIT_FSIZE, how.file_size))
        return false;
    if (how.user == 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(how.user) == 0 && setuid(how.user) == 0;
}

}  // namespace detail

// A run started and not yet waited for.
struct started {
    pid_t pid = -1;
    launch how;
    std::string out_path, err_path;
    std::thread feeder;  // writes its standard input
};

// Starts the tool with `args` in `dir`, without a shell, on one thread unless `how` asks for
// more, so that record lines come in item order.
inline started start_tool(const std::string& dir, const std::vector<std::string>& args,
                          const launch& how = {}) {
    started run;
    run.how = how;
    std::vector<std::string> argv_text{tool_binary()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv = detail::pointers(argv_text);
    std::vector<std::string> env_text = detail::environment(how);
    std::vector<char*> envp = detail::pointers(env_text);
    run.out_path = how.stdout_path.empty() ? dir + "/.stdout" : how.stdout_path;
    run.err_path = dir + "/" + (how.stderr_name.empty() ? ".stderr" : how.stderr_name);

    int input[2] = {-1, -1};  // the pipe or socket pair to the tool's standard input
    if (how.stdin_bytes &&
        (how.stdin_socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input)
                          : pipe2(input, O_CLOEXEC)) != 0)
        return run;
    int unread[2] = {-1, -1};  // the pipe of a closed standard output
    if (how.stdout_closed) {
        if (pipe2(unread, O_CLOEXEC) != 0) return run;
        close(unread[0]);
    }
    run.pid = fork();
    if (run.pid == 0) {
        const int out =
            how.stdout_fd >= 0 ? how.stdout_fd
            : how.stdout_closed
                ? unread[1]
                : open(run.out_path.c_str(),
                       O_WRONLY | O_CREAT | (how.stdout_append ? O_APPEND : O_TRUNC), 0600);
        const int err =
            how.stderr_fd >= 0
                ? how.stderr_fd
                : open(run.err_path.c_str(),
                       O_WRONLY | O_CREAT | (how.stderr_append ? O_APPEND : O_TRUNC), 0600);
        if (out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
        if (how.stdin_bytes && dup2(input[0], STDIN_FILENO) < 0) _exit(127);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (how.stdout_descriptor_closed) close(STDOUT_FILENO);
        if (!detail::take_limits_and_user(how)) _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (how.stdout_closed) close(unread[1]);
    if (how.stdin_bytes) {
        close(input[0]);
        run.feeder = std::thread(pipe_feed::write_all_and_close, input[1], *how.stdin_bytes);
    }
    return run;
}

// Waits for a started run, taking the step its launch asks for, and collects what it said.
inline outcome finish(started& run) {
    const launch& how = run.how;
    outcome result;
    if (run.pid > 0) result.status = wait_for(run.pid, how.timeout_seconds, how.during);
    if (run.feeder.joinable()) run.feeder.join();
    const bool read_back = how.stdout_path.empty() && how.stdout_fd < 0 && !how.stdout_closed &&
                           !how.stdout_descriptor_closed;
    if (read_back) result.out = slurp(run.out_path);
    if (how.stderr_fd < 0) result.err = slurp(run.err_path);
    return result;
}

// Runs the tool with `args` in `dir` as `start_tool` starts it, and waits for it.
inline outcome run_tool(const std::string& dir, const std::vector<std::string>& args,
                        const launch& how = {}) {
    started run = start_tool(dir, args, how);
    return finish(run);
}

}  // namespace tool_process
