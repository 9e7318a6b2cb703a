// The automaton drawings as dot graph files, rendered by the layout program: `PFSA::drawGraphX`
// of a crossed automaton, the plain drawings `PFSA::drawGraph` and `drawGraph`; the style keys
// they read, and the report of a failed drawing.
#include "driver/dot_graph.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>

// GCC 12 reports a false "may be used uninitialized" inside the library's edge
// iteration when optimising; the warning is silenced for these headers only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/graphviz.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "automata/pfsa.h"
#include "driver/output_file.h"
#include "driver/unfinished_outputs.h"
#include "foundation/config.h"
#include "foundation/tool_messages.h"

extern char** environ;

namespace {

// Directed graph, vertices by index, out-edges in insertion order, a text per edge.
using draw_graph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                          boost::property<boost::edge_name_t, std::string>>;

// Attribute name -> value; written in ascending name order.
using attribute_map = std::map<std::string, std::string>;

// The graph, node and edge attribute blocks of a dot graph file.
struct dot_attributes {
    attribute_map graph;
    attribute_map node;
    attribute_map edge;
};

// `value` with each run of backslashes at its end or before a double quote doubled: the
// writer escapes the quote but not a backslash before it. Other backslashes stay.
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

attribute_map dot_safe(attribute_map attrs) {
    for (auto& kv : attrs) kv.second = dot_safe(kv.second);
    return attrs;
}

// The attribute blocks of a drawing of style `s`, with its label when there is one.
dot_attributes drawing_attributes(const drawing_style& s, const std::string& label) {
    dot_attributes a;
    if (!label.empty()) {
        a.graph["labelloc"] = "b";
        a.graph["label"] = label;
        a.graph["fontcolor"] = s.label_color;
    }
    a.graph["bgcolor"] = s.bgcolor;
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

// `p` as "%1.2f" with a full stop whatever the locale.
std::string two_decimals(double p) {
    char buf[400];  // room for any double in fixed notation
    const auto res = std::to_chars(buf, buf + sizeof buf, p, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr);
}

// Writes the dot graph file of `g` to `path`, whole or not at all (false, errno set); a
// vertex's label is unquoted (HTML-like, or quoted with attributes), an edge's its attributes.
bool write_dot_file(const std::string& path, const draw_graph& g,
                    const std::vector<std::string>& texts, const dot_attributes& attrs) {
    const auto vertex = [&](std::ostream& out, std::size_t v) {
        out << "[label=" << texts[v] << "]";
    };
    const auto edge = [&](std::ostream& out, const auto& e) {
        out << "[" << boost::get(boost::edge_name, g, e) << "]";
    };
    errno = write_whole_file(
        path, "the drawing " + tool_messages::quoted(path), [&](std::ostream& out) {
            boost::write_graphviz(
                out, g, vertex, edge,
                boost::make_graph_attributes_writer(dot_safe(attrs.graph), dot_safe(attrs.node),
                                                    dot_safe(attrs.edge)));
        });
    return errno == 0;
}

// The file name as an operand of the layout program: "./" in front of a leading "-", so that
// it cannot read as an option.
std::string as_operand(const std::string& path) {
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

// Starts `program` on the search path with the SIGPIPE disposition and signal mask a shell
// would give it (the tool changes both, exec keeps them), and `out_fd`, when there is one, as
// its descriptor 3; 0 or the error of the start.
int spawn_as_from_a_shell(pid_t& pid, const std::string& program, char* const argv[], int out_fd) {
    posix_spawnattr_t attr;
    if (const int error = posix_spawnattr_init(&attr)) return error;
    posix_spawn_file_actions_t actions;
    if (const int error = posix_spawn_file_actions_init(&actions)) {
        posix_spawnattr_destroy(&attr);
        return error;
    }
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
    if (error == 0 && out_fd >= 0) error = posix_spawn_file_actions_adddup2(&actions, out_fd, 3);
    if (error == 0) error = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return error;
}

// Runs the layout program with "-T<type>", the dot file, "-o" and the output file as four
// single arguments, without a shell, as the writer of `written`.
PFSA::draw_status run_layout_program(const std::string& program, const std::string& graph_type,
                                     const std::string& dot_file, output_file& written) {
    // The child shares our standard output; what we wrote so far must come first.
    std::cout.flush();
    std::fflush(stdout);
    pid_t pid = 0;
    // The program is known as the writer of its file from its start on.
    const auto start = [&](pid_t& started, const std::string& out, int out_fd) {
        std::string type_arg = "-T" + graph_type;
        std::string dot_arg = as_operand(dot_file);
        std::string o_arg = "-o";
        std::string out_arg = as_operand(out);
        std::string prog = program;
        char* argv[] = {prog.data(),  type_arg.data(), dot_arg.data(),
                        o_arg.data(), out_arg.data(),  nullptr};
        const int error = spawn_as_from_a_shell(started, prog, argv, out_fd);
        pid = started;
        return error;
    };
    if (written.start_writer(start) != 0) return PFSA::draw_status::layout_not_started;
    int status = 0;
    int waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    written.writer_finished();
    if (waited < 0) return PFSA::draw_status::layout_failed;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return PFSA::draw_status::layout_failed;
    return PFSA::draw_status::done;
}

// Renders stem + ".dot" into the rendered file, unless the type is "NO_DOT" or the dot file
// was not written; the file is whole once the layout program has succeeded, or as it was.
PFSA::draw_status render_dot_file(bool dot_written, const std::string& stem,
                                  const std::string& program, const std::string& graph_type) {
    if (!dot_written) return PFSA::draw_status::dot_not_written;
    if (graph_type == "NO_DOT") return PFSA::draw_status::done;
    const std::string path = rendered_file(stem, graph_type);
    output_file file;
    if (file.open(path, "the rendered drawing " + tool_messages::quoted(path)) != 0)
        return PFSA::draw_status::layout_failed;
    const PFSA::draw_status status = run_layout_program(program, graph_type, dot_file(stem), file);
    if (status != PFSA::draw_status::done) return status;
    return file.commit() == 0 ? status : PFSA::draw_status::layout_failed;
}

// The tag box of one state: its probability row as a quoted label plus box attributes.
// An empty or missing row gives the empty list "[]".
std::string tag_box_text(const pit_table& pit, int state, const drawing_style& s) {
    std::string text = "\"[";
    auto row = pit.find(state);
    if (row != pit.end()) {
        for (std::size_t i = 0; i < row->second.size(); ++i) {
            if (i > 0) text += ' ';
            text += two_decimals(row->second[i]);
        }
    }
    text +=
        "]\", shape=box,fontcolor=black, fontname=Helvetica, fontsize=14, penwidth=2, "
        "fillcolor=";
    return text + s.tagfill_color + ",color=" + s.tagborder_color;
}

// Calls `drawn(state, symbol, next)` for the transitions of states 0 … N−1 over symbols
// 0 … K−1 in state then symbol order; a missing row or entry is no transition, and a next
// state outside 0 … N−1 is not drawn.
template <class Drawn>
void for_each_transition(const aut_table& aut, std::uint32_t n, std::uint32_t k, Drawn drawn) {
    for (std::uint32_t state = 0; state < n; ++state) {
        auto row = aut.find(static_cast<int>(state));
        if (row == aut.end()) continue;
        for (std::uint32_t s = 0; s < k; ++s) {
            auto entry = row->second.find(symbol(s));
            if (entry == row->second.end()) continue;
            const int next = entry->second;
            if (next < 0 || static_cast<std::uint32_t>(next) >= n) continue;
            drawn(state, s, static_cast<std::uint32_t>(next));
        }
    }
}

// The vertex text of state i.
std::string state_text(std::uint32_t i) { return "<q<SUB>" + std::to_string(i) + "</SUB>>"; }

// The number of entries in row 0 of `aut`, 0 without a row 0.
std::uint32_t row0_size(const aut_table& aut) {
    const auto row0 = aut.find(0);
    return row0 == aut.end() ? 0 : static_cast<std::uint32_t>(row0->second.size());
}

bool read_by(const style_key& key, style_reads reads) {
    switch (key.group) {
        case style_group::every_drawing:
            return true;
        case style_group::background_and_label:
            return reads.background_and_label;
        case style_group::tags:
            return reads.tags;
    }
    return false;
}

}  // namespace

// EDEGE_FONTWEIGHT is applied after NODE_FONTWEIGHT, so it wins the node font weight they
// both set; the order matters for nothing else.
const std::vector<style_key>& style_keys() {
    using v = key_kind;
    using g = style_group;
    using d = drawing_style;
    static const std::vector<style_key> keys{
        {"GRAPH_SIZE", &d::graph_size, v::size},
        {"RANKDIR", &d::rankdir, v::word},
        {"DPI", &d::dpi, v::number},
        {"BGCOLOR", &d::bgcolor, v::word, g::background_and_label},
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
        {"LABEL_COLOR", &d::label_color, v::word, g::background_and_label},
        {"EDGE_COLOR", &d::edge_color, v::word},
        {"EDGE_PENWIDTH", &d::edge_penwidth, v::number},
        {"NODE_FILLCOLOR", &d::node_fillcolor, v::word},
        {"ARROW_SIZE", &d::arrow_size, v::number},
        {"TAGLINK_COLOR", &d::taglink_color, v::word, g::tags},
        {"TAGBORDER_COLOR", &d::tagborder_color, v::word, g::tags},
        {"TAGFILL_COLOR", &d::tagfill_color, v::word, g::tags},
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

drawing_style read_drawing_style(const std::string& style_file, style_reads reads,
                                 drawing_style defaults) {
    const CONFIG file(style_file);
    for (const style_key& key : style_keys())
        if (read_by(key, reads)) file.set(defaults.*key.setting, key.name);
    return defaults;
}

bool report_drawing(PFSA::draw_status status, const std::string& stem, const std::string& option) {
    const int error = errno;
    const std::string drawing = option.empty()
                                    ? "the drawing " + tool_messages::quoted(dot_file(stem))
                                    : tool_messages::file_label("drawing", dot_file(stem), option);
    switch (status) {
        case PFSA::draw_status::done:
            return true;
        case PFSA::draw_status::dot_not_written:
            tool_messages::notice("could not write " + drawing +
                                  (error != 0 ? ": " + output_fault(error) : ""));
            break;
        case PFSA::draw_status::layout_not_started:
            tool_messages::notice("could not render " + drawing +
                                  ": the layout program could not be started");
            break;
        case PFSA::draw_status::layout_failed:
            tool_messages::notice("could not render " + drawing + ": the layout program failed");
            break;
    }
    return false;
}

void PFSA::drawGraphX(std::string stem, std::string style_file, std::string label) {
    const drawing_style style = read_drawing_style(style_file, {true, true}, drawing_style());
    report_drawing(drawGraphX(stem, style, label), stem);
}

PFSA::draw_status PFSA::drawGraphX(const std::string& stem, const drawing_style& style,
                                   const std::string& label) {
    if (aut.empty()) return draw_status::done;

    num_states = static_cast<std::uint32_t>(aut.size());
    alphabet_size = row0_size(aut);
    const int n = static_cast<int>(num_states);

    // Vertices 0 … N−1 are the states, N + j the tag box of state j.
    std::vector<std::string> texts(2 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        texts[i] = state_text(i);
        texts[n + i] = tag_box_text(pit, i, style);
    }
    draw_graph g(n);
    for_each_transition(aut, num_states, alphabet_size,
                        [&](std::uint32_t from, std::uint32_t s, std::uint32_t to) {
                            boost::add_edge(from, to, "label=" + std::to_string(s), g);
                        });
    for (int j = 0; j < n; ++j)
        boost::add_edge(j, n + j, "arrowhead=none, penwidth=3,color=" + style.taglink_color, g);

    const bool written = write_dot_file(dot_file(stem), g, texts, drawing_attributes(style, label));
    return render_dot_file(written, stem, style.dot_prog, style.graph_type);
}

namespace {

// The labelled plain drawing leaves out transitions less likely than this.
constexpr double least_labelled_probability = 0.01;

// Where the fixed-stem plain drawings write.
const char* const fixed_stem = "Inferred_mc";

// The plain drawings' defaults, where they differ from the crossed drawing's.
drawing_style plain_defaults(const std::string& graph_type) {
    drawing_style s;
    s.node_color = "powderblue";
    s.edge_weight = "20";
    s.edge_fontname = s.node_fontname = "courier";
    s.edge_color = "slateblue1";
    s.node_fillcolor = "mintcream";
    s.graph_type = graph_type;
    return s;
}

// One vertex per state and one edge per transition of states 0 … N−1 over symbols 0 … K−1,
// with the label text symbol(probability), always quoted for its parentheses; a probability
// the row lacks counts as 0. With a threshold, only transitions at least that probable.
draw_graph plain_graph(const aut_table& aut, const pit_table& pit, std::uint32_t n, std::uint32_t k,
                       std::optional<double> threshold) {
    draw_graph g(n);
    for_each_transition(aut, n, k, [&](std::uint32_t from, std::uint32_t s, std::uint32_t to) {
        const auto row = pit.find(static_cast<int>(from));
        const double p = row != pit.end() && s < row->second.size() ? row->second[s] : 0.0;
        if (threshold && !(p >= *threshold)) return;
        const std::string text = std::to_string(s) + "(" + two_decimals(p) + ")";
        boost::add_edge(from, to, "label=" + boost::escape_dot_string(text), g);
    });
    return g;
}

// Writes the plain graph `g` to stem + ".dot" and renders it; failures are named.
void draw_plain(const draw_graph& g, const std::string& stem, const drawing_style& style,
                const dot_attributes& attrs) {
    std::vector<std::string> texts(boost::num_vertices(g));
    for (std::uint32_t i = 0; i < texts.size(); ++i) texts[i] = state_text(i);
    const bool written = write_dot_file(dot_file(stem), g, texts, attrs);
    report_drawing(render_dot_file(written, stem, style.dot_prog, style.graph_type), stem);
}

// The unlabelled plain drawing: every transition, no label, no background or label colour key.
void draw_unlabelled(const aut_table& aut, const pit_table& pit, std::uint32_t n, std::uint32_t k,
                     const std::string& stem, const std::string& style_file,
                     const std::string& graph_type) {
    const drawing_style style =
        read_drawing_style(style_file, {false, false}, plain_defaults(graph_type));
    draw_plain(plain_graph(aut, pit, n, k, std::nullopt), stem, style,
               drawing_attributes(style, ""));
}

}  // namespace

void PFSA::drawGraph(std::string stem, std::string style_file, std::string label) {
    if (aut.empty()) return;
    const drawing_style style =
        read_drawing_style(style_file, {true, false}, plain_defaults("png"));
    dot_attributes attrs = drawing_attributes(style, label);
    attrs.edge["fontsize"] = style.node_fontsize;
    draw_plain(plain_graph(aut, pit, num_states, alphabet_size, least_labelled_probability), stem,
               style, attrs);
}

void PFSA::drawGraph(std::string style_file) {
    draw_unlabelled(aut, pit, num_states, alphabet_size, fixed_stem, style_file, "png");
}

void PFSA::drawGraph() { drawGraph("dot.cfg"); }

void drawGraph(aut_table aut, pit_table pit, std::string stem, std::string graph_type) {
    draw_unlabelled(aut, pit, static_cast<std::uint32_t>(aut.size()), row0_size(aut), stem,
                    "dot.cfg", graph_type);
}
