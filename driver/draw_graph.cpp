// The plain drawings of an automaton: one circle per state, one arrow per transition
// labelled with its symbol and probability, written as a dot graph file and rendered
// by the layout program (`PFSA::drawGraph` forms and the free `drawGraph`).
#include "driver/draw_graph.h"

#include <charconv>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "driver/dot_graph.h"

namespace {

// The labelled form leaves out transitions less likely than this.
constexpr double kMinShownProbability = 0.01;

// Style settings of the plain drawings, at their defaults.
struct plain_style {
    std::string graph_size = "40,25", rankdir = "TD", dpi = "600", bgcolor = "transparent";
    std::string node_style = "filled", node_color = "powderblue", node_fontsize = "16";
    std::string node_fontweight = "bold", edge_weight = "20", edge_fontcolor = "midnightblue";
    std::string node_fontcolor = "black", edge_style = "solid", edge_fontname = "courier";
    std::string node_fontname = "courier", label_color = "black";
    std::string edge_color = "slateblue1", edge_penwidth = "1";
    std::string node_fillcolor = "mintcream", arrow_size = "1";
    std::string graph_type = "png", dot_prog = "dot";
};

// Which of the routines draws: the labelled one has the threshold, the graph label,
// the background and label colour keys, and the edge font size.
enum class plain_form { labelled, unlabelled };

// Reads the keys in the crossed drawing's order: EDEGE_FONTWEIGHT after
// NODE_FONTWEIGHT, so it wins the node font weight they both set.
plain_style read_plain_style(const std::string& style_file, plain_form form,
                             const std::string& graph_type) {
    plain_style s;
    s.graph_type = graph_type;
    const bool labelled = form == plain_form::labelled;
    std::vector<style_key> keys{
        {"GRAPH_SIZE", &s.graph_size}, {"RANKDIR", &s.rankdir}, {"DPI", &s.dpi}};
    if (labelled) keys.push_back({"BGCOLOR", &s.bgcolor});
    keys.insert(keys.end(), {{"NODESTYLE", &s.node_style},
                             {"NODECOLOR", &s.node_color},
                             {"NODEFONTSIZE", &s.node_fontsize},
                             {"NODE_FONTWEIGHT", &s.node_fontweight},
                             {"EDGE_WEIGHT", &s.edge_weight},
                             {"EDGE_FONTCOLOR", &s.edge_fontcolor},
                             {"EDEGE_FONTWEIGHT", &s.node_fontweight},
                             {"NODE_FONTCOLOR", &s.node_fontcolor},
                             {"EDGE_STYLE", &s.edge_style},
                             {"EDGE_FONTNAME", &s.edge_fontname},
                             {"NODE_FONTNAME", &s.node_fontname}});
    if (labelled) keys.push_back({"LABEL_COLOR", &s.label_color});
    keys.insert(keys.end(), {{"EDGE_COLOR", &s.edge_color},
                             {"EDGE_PENWIDTH", &s.edge_penwidth},
                             {"NODE_FILLCOLOR", &s.node_fillcolor},
                             {"ARROW_SIZE", &s.arrow_size},
                             {"GRAPH_TYPE", &s.graph_type},
                             {"DOT_PROG", &s.dot_prog}});
    read_style(style_file, keys);
    return s;
}

// "%d(%1.2f)" with a full stop whatever the locale: symbol 1 at 0.25 gives 1(0.25).
std::string edge_text(std::uint32_t s, double p) {
    char buf[400];  // room for any double in fixed notation
    char* end = std::to_chars(buf, buf + 16, s).ptr;
    *end++ = '(';
    end = std::to_chars(end, buf + sizeof buf - 1, p, std::chars_format::fixed, 2).ptr;
    *end++ = ')';
    return std::string(buf, end);
}

// One edge per (state, symbol) below the counts whose next state is a state below
// `n`; a missing row or entry is no transition, a missing probability counts as 0.
// Next states outside 0 … n−1 lie outside the model and are not drawn, which keeps
// the graph at `n` vertices.
void add_plain_edges(draw_graph& g, const aut_table& aut, const pit_table& pit, std::uint32_t n,
                     std::uint32_t k, plain_form form) {
    static const std::vector<double> no_row;
    for (std::uint32_t state = 0; state < n; ++state) {
        const auto row = aut.find(static_cast<int>(state));
        if (row == aut.end()) continue;
        const auto prow = pit.find(static_cast<int>(state));
        const std::vector<double>& probs = prow == pit.end() ? no_row : prow->second;
        for (std::uint32_t s = 0; s < k; ++s) {
            const auto entry = row->second.find(symbol(s));
            if (entry == row->second.end()) continue;
            const int next = entry->second;
            if (next < 0 || static_cast<std::uint32_t>(next) >= n) continue;
            const double p = s < probs.size() ? probs[s] : 0.0;
            if (form == plain_form::labelled && !(p >= kMinShownProbability)) continue;
            boost::add_edge(state, static_cast<std::uint32_t>(next), edge_text(s, p), g);
        }
    }
}

dot_attributes plain_attributes(const plain_style& s, plain_form form, const std::string& label) {
    dot_attributes a;
    const bool labelled = form == plain_form::labelled;
    if (labelled && !label.empty()) {
        a.graph["labelloc"] = "b";
        a.graph["label"] = label;
        a.graph["fontcolor"] = s.label_color;
    }
    a.graph["bgcolor"] = labelled ? s.bgcolor : "transparent";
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
    if (labelled) a.edge["fontsize"] = s.node_fontsize;
    return a;
}

// Names a failed drawing on standard error, as the tool's run does, and passes the
// outcome on.
PFSA::draw_status reported(PFSA::draw_status status, const std::string& stem) {
    switch (status) {
        case PFSA::draw_status::done:
            break;
        case PFSA::draw_status::dot_not_written:
            std::cerr << "could not write drawing: " << stem << ".dot" << std::endl;
            break;
        case PFSA::draw_status::layout_not_started:
            std::cerr << "could not render drawing: " << stem
                      << ".dot (layout program could not be started)" << std::endl;
            break;
        case PFSA::draw_status::layout_failed:
            std::cerr << "could not render drawing: " << stem << ".dot (layout program failed)"
                      << std::endl;
            break;
    }
    return status;
}

// The drawing of tables with `n` states over `k` symbols: dot file, then rendering.
PFSA::draw_status draw_plain(const aut_table& aut, const pit_table& pit, std::uint32_t n,
                             std::uint32_t k, const std::string& stem, const plain_style& style,
                             plain_form form, const std::string& label) {
    std::vector<std::string> texts(n);
    for (std::uint32_t i = 0; i < n; ++i) texts[i] = "<q<SUB>" + std::to_string(i) + "</SUB>>";
    draw_graph g(n);
    add_plain_edges(g, aut, pit, n, k, form);

    const bool written =
        write_dot_file(stem + ".dot", g, label_writer_html<std::vector<std::string>>(&texts),
                       boost::make_label_writer(boost::get(boost::edge_name, g)),
                       plain_attributes(style, form, label));
    return reported(render_dot_file(written, stem, style.dot_prog, style.graph_type), stem);
}

const char* const kFixedStem = "Inferred_mc";

}  // namespace

PFSA::draw_status PFSA::drawGraph(std::string stem, std::string style_file, std::string label) {
    if (aut.empty()) return draw_status::done;
    const plain_style style = read_plain_style(style_file, plain_form::labelled, "png");
    return draw_plain(aut, pit, num_states, alphabet_size, stem, style, plain_form::labelled,
                      label);
}

PFSA::draw_status PFSA::drawGraph(std::string style_file) {
    const plain_style style = read_plain_style(style_file, plain_form::unlabelled, "png");
    return draw_plain(aut, pit, num_states, alphabet_size, kFixedStem, style,
                      plain_form::unlabelled, "");
}

PFSA::draw_status PFSA::drawGraph() { return drawGraph("dot.cfg"); }

PFSA::draw_status drawGraph(aut_table aut, pit_table pit, std::string stem,
                            std::string graph_type) {
    const auto row0 = aut.find(0);
    const std::uint32_t k = row0 == aut.end() ? 0 : static_cast<std::uint32_t>(row0->second.size());
    const plain_style style = read_plain_style("dot.cfg", plain_form::unlabelled, graph_type);
    return draw_plain(aut, pit, static_cast<std::uint32_t>(aut.size()), k, stem, style,
                      plain_form::unlabelled, "");
}
