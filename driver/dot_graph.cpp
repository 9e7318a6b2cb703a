// Style-file reading and the start of the layout program shared by the drawings.
#include "driver/dot_graph.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "foundation/config.h"

extern char** environ;

void read_style(const std::string& style_file, const std::vector<style_key>& keys) {
    const CONFIG style(style_file);
    for (const style_key& k : keys) style.set(*k.value, k.key);
}

PFSA::draw_status run_layout_program(const std::string& program, const std::string& graph_type,
                                     const std::string& dot_file, const std::string& output_file) {
    std::string type_arg = "-T" + graph_type;
    std::string dot_arg = dot_file;
    std::string o_arg = "-o";
    std::string out_arg = output_file;
    std::string prog = program;
    char* argv[] = {prog.data(),  type_arg.data(), dot_arg.data(),
                    o_arg.data(), out_arg.data(),  nullptr};
    // The child shares our standard output; what we wrote so far must come first.
    std::cout.flush();
    std::fflush(stdout);
    pid_t pid = 0;
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0)
        return PFSA::draw_status::layout_not_started;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return PFSA::draw_status::layout_failed;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return PFSA::draw_status::layout_failed;
    return PFSA::draw_status::done;
}

PFSA::draw_status render_dot_file(bool dot_written, const std::string& stem,
                                  const std::string& program, const std::string& graph_type) {
    if (!dot_written) return PFSA::draw_status::dot_not_written;
    if (graph_type == "NO_DOT") return PFSA::draw_status::done;
    return run_layout_program(program, graph_type, stem + ".dot", stem + "." + graph_type);
}
