// Runs the built tool as a child process in a directory and collects its standard output,
// standard error and exit status, for the end-to-end tests of the command line.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace tool_process {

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

// How the tool is started: where its standard output goes (empty: a file that is read
// back) and the limit on its address space in bytes (0: none).
struct launch {
    std::string stdout_path;
    rlim_t address_space = 0;
};

// Runs the tool with `args` in `dir`, without a shell, on one thread so that record lines
// come in item order.
inline outcome run_tool(const std::string& dir, const std::vector<std::string>& args,
                        const launch& how = {}) {
    std::vector<char*> argv{const_cast<char*>(VANTREL_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_text{"OMP_NUM_THREADS=1"};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("OMP_NUM_THREADS=", 0) != 0) env_text.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out_path = how.stdout_path.empty() ? dir + "/.stdout" : how.stdout_path;
    const std::string err_path = dir + "/.stderr";

    const pid_t child = fork();
    if (child == 0) {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (how.address_space != 0) {
            const rlimit limit{how.address_space, how.address_space};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    outcome result;
    int wstatus = 0;
    if (child > 0 && waitpid(child, &wstatus, 0) == child && WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    if (how.stdout_path.empty()) result.out = slurp(out_path);
    result.err = slurp(err_path);
    return result;
}

}  // namespace tool_process
