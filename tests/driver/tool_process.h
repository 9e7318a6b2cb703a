// Runs the built tool as a child process in a directory and collects its standard output,
// standard error and exit status, for the end-to-end tests of the command line; feeds its
// standard input or a named pipe from a thread.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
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
};

// Waits for `child`; kills it once `timeout_seconds` (0: none) have passed. Its exit
// status, or -1 when it did not end by itself.
inline int wait_for(pid_t child, unsigned timeout_seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int wstatus = 0;
    for (;;) {
        const pid_t done = waitpid(child, &wstatus, timeout_seconds ? WNOHANG : 0);
        if (done == child) return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &wstatus, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs the tool with `args` in `dir`, without a shell, on one thread unless `how` asks for
// more, so that record lines come in item order.
inline outcome run_tool(const std::string& dir, const std::vector<std::string>& args,
                        const launch& how = {}) {
    std::vector<char*> argv{const_cast<char*>(tool_binary())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_text{"OMP_NUM_THREADS=" + std::to_string(how.threads)};
    env_text.insert(env_text.end(), how.env.begin(), how.env.end());
    // The test's own entries, except those the run sets.
    const std::size_t set_here = env_text.size();
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (std::size_t i = 0; i < set_here; ++i)
            replaced = replaced || env_text[i].rfind(name, 0) == 0;
        if (!replaced) env_text.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out_path = how.stdout_path.empty() ? dir + "/.stdout" : how.stdout_path;
    const std::string err_path = dir + "/.stderr";

    int input[2] = {-1, -1};  // the pipe to the tool's standard input
    if (how.stdin_bytes && pipe2(input, O_CLOEXEC) != 0) return {};
    int unread[2] = {-1, -1};  // the pipe of a closed standard output
    if (how.stdout_closed) {
        if (pipe2(unread, O_CLOEXEC) != 0) return {};
        close(unread[0]);
    }
    const pid_t child = fork();
    if (child == 0) {
        const int out =
            how.stdout_closed
                ? unread[1]
                : open(out_path.c_str(),
                       O_WRONLY | O_CREAT | (how.stdout_append ? O_APPEND : O_TRUNC), 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
        if (how.stdin_bytes && dup2(input[0], STDIN_FILENO) < 0) _exit(127);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (how.stdout_descriptor_closed) close(STDOUT_FILENO);
        if (how.address_space != 0) {
            const rlimit limit{how.address_space, how.address_space};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (how.stdout_closed) close(unread[1]);
    std::thread feeder;
    if (how.stdin_bytes) {
        close(input[0]);
        feeder = std::thread(pipe_feed::write_all_and_close, input[1], *how.stdin_bytes);
    }
    outcome result;
    if (child > 0) result.status = wait_for(child, how.timeout_seconds);
    if (feeder.joinable()) feeder.join();
    if (how.stdout_path.empty() && !how.stdout_closed && !how.stdout_descriptor_closed)
        result.out = slurp(out_path);
    result.err = slurp(err_path);
    return result;
}

}  // namespace tool_process
