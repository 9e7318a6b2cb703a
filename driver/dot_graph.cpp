// Style-file reading, the attribute-value fix, and the start of the layout program
// shared by the drawings.
#include "driver/dot_graph.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "foundation/config.h"

extern char** environ;

namespace {

// The file name as an operand of the layout program: "./" in front of a leading "-".
std::string as_operand(const std::string& path) {
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

void make_dot_safe(attribute_map& attrs) {
    for (auto& kv : attrs) kv.second = dot_safe(kv.second);
}

}  // namespace

std::string dot_safe(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        std::size_t j = i;
        while (j < value.size() && value[j] == '\\') ++j;
        if (j == i) {
            out += value[i++];
            continue;
        }
        const bool doubled = j == value.size() || value[j] == '"';
        out.append((j - i) * (doubled ? 2 : 1), '\\');
        i = j;
    }
    return out;
}

dot_attributes dot_safe(dot_attributes attrs) {
    make_dot_safe(attrs.graph);
    make_dot_safe(attrs.node);
    make_dot_safe(attrs.edge);
    return attrs;
}

void read_style(const std::string& style_file, const std::vector<style_key>& keys) {
    const CONFIG style(style_file);
    for (const style_key& k : keys) style.set(*k.value, k.key);
}

PFSA::draw_status run_layout_program(const std::string& program, const std::string& graph_type,
                                     const std::string& dot_file, const std::string& output_file) {
    std::string type_arg = "-T" + graph_type;
    std::string dot_arg = as_operand(dot_file);
    std::string o_arg = "-o";
    std::string out_arg = as_operand(output_file);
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
