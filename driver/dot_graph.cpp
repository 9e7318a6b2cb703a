// Style keys, attribute blocks, texts, the attribute-value fix, and the start
// of the layout program shared by the drawings.
#include "driver/dot_graph.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iostream>

extern char** environ;

namespace {

// The file name as an operand of the layout program: "./" in front of a leading "-".
std::string as_operand(const std::string& path) {
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

// Starts `program` on the search path. The tool ignores SIGPIPE and blocks the signals that
// end it, and both stay so across exec, so the child gets the default disposition and the
// mask the run was started with back, as a program started from a shell has them. Returns
// 0 or the error of the start.
int spawn_as_from_a_shell(pid_t& pid, const std::string& program, char* const argv[]) {
    posix_spawnattr_t attr;
    if (const int error = posix_spawnattr_init(&attr)) return error;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    int error = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (error == 0) error = posix_spawnattr_setsigmask(&attr, &unfinished::started_mask());
    // A process group of its own, so that an end of the run ends what it starts too.
    if (error == 0) error = posix_spawnattr_setpgroup(&attr, 0);
    if (error == 0)
        error = posix_spawnattr_setflags(
            &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    if (error == 0) error = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    return error;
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

// EDEGE_FONTWEIGHT is applied after NODE_FONTWEIGHT, so it wins the node font weight they
// both set; the order matters for nothing else.
const std::vector<style_key>& style_keys() {
    using v = key_kind;
    using d = drawing_style;
    static const std::vector<style_key> keys{
        {"GRAPH_SIZE", &d::graph_size, v::size},
        {"RANKDIR", &d::rankdir, v::word},
        {"DPI", &d::dpi, v::number},
        {"BGCOLOR", &d::bgcolor, v::word},
        {"NODESTYLE", &d::node_style, v::word},
        {"NODECOLOR", &d::node_color, v::word},
        {"NODEFONTSIZE", &d::node_fontsize, v::number},
        {"NODE_FONTWEIGHT", &d::node_fontweight, v::word},
        {"EDGE_WEIGHT", &d::edge_weight, v::number},
        {"EDGE_FONTCOLOR", &d::edge_fontcolor, v::word},
        {"EDEGE_FONTWEIGHT", &d::node_fontweight, v::word},
        {"NODE_FONTCOLOR", &d::node_fontcolor, v::word},
        {"EDGE_STYLE", &d::edge_style, v::word},
        {"EDGE_FONTNAME", &d::edge_fontname, v::word},
        {"NODE_FONTNAME", &d::node_fontname, v::word},
        {"LABEL_COLOR", &d::label_color, v::word},
        {"EDGE_COLOR", &d::edge_color, v::word},
        {"EDGE_PENWIDTH", &d::edge_penwidth, v::number},
        {"NODE_FILLCOLOR", &d::node_fillcolor, v::word},
        {"ARROW_SIZE", &d::arrow_size, v::number},
        {"TAGLINK_COLOR", &d::taglink_color, v::word},
        {"TAGBORDER_COLOR", &d::tagborder_color, v::word},
        {"TAGFILL_COLOR", &d::tagfill_color, v::word},
        {"GRAPH_TYPE", &d::graph_type, v::word},
        {"DOT_PROG", &d::dot_prog, v::word},
    };
    return keys;
}

bool style_values::given(std::string_view name) const {
    const std::vector<style_key>& keys = style_keys();
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (keys[k].name == name) return of_key[k].has_value();
    return false;
}

drawing_style crossed_style(const style_values& values) {
    drawing_style s;
    const std::vector<style_key>& keys = style_keys();
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (values.of_key[k]) s.*keys[k].setting = *values.of_key[k];
    return s;
}

dot_attributes drawing_attributes(const drawing_style& s, const std::string& label,
                                  const std::string& bgcolor) {
    dot_attributes a;
    if (!label.empty()) {
        a.graph["labelloc"] = "b";
        a.graph["label"] = label;
        a.graph["fontcolor"] = s.label_color;
    }
    a.graph["bgcolor"] = bgcolor;
    a.graph["size"] = s.graph_size;
    a.graph["rankdir"] = s.rankdir;
    a.graph["dpi"] = s.dpi;
    a.node = {{"shape", "circle"},
              {"style", s.node_style},
              {"color", s.node_color},
              {"fillcolor", s.node_fillcolor},
              {"fontcolor", s.node_fontcolor},
              {"fontweight", s.node_fontweight},
              {"fontsize", s.node_fontsize},
              {"fontname", s.node_fontname}};
    a.edge = {{"fontcolor", s.edge_fontcolor}, {"fontname", s.edge_fontname},
              {"fontweight", "bold"},          {"weight", s.edge_weight},
              {"style", s.edge_style},         {"color", s.edge_color},
              {"penwidth", s.edge_penwidth},   {"arrowsize", s.arrow_size}};
    return a;
}

std::string state_text(std::size_t i) { return "<q<SUB>" + std::to_string(i) + "</SUB>>"; }

std::string two_decimals(double p) {
    char buf[400];  // room for any double in fixed notation
    const auto res = std::to_chars(buf, buf + sizeof buf, p, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr);
}

PFSA::draw_status run_layout_program(const std::string& program, const std::string& graph_type,
                                     const std::string& dot_file, const std::string& output_file,
                                     ::output_file* written) {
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
    // The program is known as the writer of its file from its start on.
    const auto start = [&](pid_t& started) {
        const int error = spawn_as_from_a_shell(started, prog, argv);
        pid = started;
        return error;
    };
    pid_t started = 0;
    if ((written ? written->start_writer(start) : start(started)) != 0)
        return PFSA::draw_status::layout_not_started;
    int status = 0;
    int waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (written) written->writer_finished();
    if (waited < 0) return PFSA::draw_status::layout_failed;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return PFSA::draw_status::layout_failed;
    return PFSA::draw_status::done;
}

PFSA::draw_status render_dot_file(bool dot_written, const std::string& stem,
                                  const std::string& program, const std::string& graph_type) {
    if (!dot_written) return PFSA::draw_status::dot_not_written;
    if (graph_type == "NO_DOT") return PFSA::draw_status::done;
    const std::string path = rendered_file(stem, graph_type);
    output_file file;
    if (file.open(path, "the rendered drawing " + tool_messages::quoted(path),
                  output_file::lock::none) != 0)
        return PFSA::draw_status::layout_failed;
    const PFSA::draw_status status =
        run_layout_program(program, graph_type, dot_file(stem), file.written_path(), &file);
    if (status != PFSA::draw_status::done) return status;
    return file.commit() == 0 ? status : PFSA::draw_status::layout_failed;
}
