// `PFSA::drawGraphX`: a crossed automaton as a dot graph file, one circle per state,
// one arrow per defined transition labelled with its source symbol, and a box per
// state listing its probability row, then rendered by the layout program.
#include <charconv>
#include <string>
#include <vector>

#include "automata/pfsa.h"
#include "driver/dot_graph.h"

namespace {

// Style settings of the crossed drawing, at their defaults.
struct crossed_style {
    std::string graph_size = "40,25", rankdir = "TD", dpi = "600", bgcolor = "transparent";
    std::string node_style = "filled", node_color = "black", node_fontsize = "16";
    std::string node_fontweight = "bold", edge_weight = "16", edge_fontcolor = "midnightblue";
    std::string node_fontcolor = "black", edge_style = "solid", edge_fontname = "Helvetica";
    std::string node_fontname = "Helvetica", label_color = "black";
    std::string edge_color = "darkslategray4", edge_penwidth = "1";
    std::string node_fillcolor = "papayawhip", arrow_size = "1", taglink_color = "black";
    std::string tagborder_color = "black", tagfill_color = "whitesmoke";
    std::string graph_type = "png", dot_prog = "dot";
};

// Reads the keys in their fixed order: EDEGE_FONTWEIGHT after NODE_FONTWEIGHT, so it
// wins the node font weight they both set.
crossed_style read_crossed_style(const std::string& style_file) {
    crossed_style s;
    read_style(style_file, {{"GRAPH_SIZE", &s.graph_size},
                            {"RANKDIR", &s.rankdir},
                            {"DPI", &s.dpi},
                            {"BGCOLOR", &s.bgcolor},
                            {"NODESTYLE", &s.node_style},
                            {"NODECOLOR", &s.node_color},
                            {"NODEFONTSIZE", &s.node_fontsize},
                            {"NODE_FONTWEIGHT", &s.node_fontweight},
                            {"EDGE_WEIGHT", &s.edge_weight},
                            {"EDGE_FONTCOLOR", &s.edge_fontcolor},
                            {"EDEGE_FONTWEIGHT", &s.node_fontweight},
                            {"NODE_FONTCOLOR", &s.node_fontcolor},
                            {"EDGE_STYLE", &s.edge_style},
                            {"EDGE_FONTNAME", &s.edge_fontname},
                            {"NODE_FONTNAME", &s.node_fontname},
                            {"LABEL_COLOR", &s.label_color},
                            {"EDGE_COLOR", &s.edge_color},
                            {"EDGE_PENWIDTH", &s.edge_penwidth},
                            {"NODE_FILLCOLOR", &s.node_fillcolor},
                            {"ARROW_SIZE", &s.arrow_size},
                            {"TAGLINK_COLOR", &s.taglink_color},
                            {"TAGBORDER_COLOR", &s.tagborder_color},
                            {"TAGFILL_COLOR", &s.tagfill_color},
                            {"GRAPH_TYPE", &s.graph_type},
                            {"DOT_PROG", &s.dot_prog}});
    return s;
}

// "%1.2f" with a full stop whatever the locale.
std::string two_decimals(double p) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, p, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr);
}

// The tag box of one state: its probability row as a quoted label plus box attributes.
// An empty or missing row gives the empty list "[]".
std::string tag_box_text(const pit_table& pit, int state, const crossed_style& s) {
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

// Transition edges in state then symbol order. A missing row or entry is no
// transition; a next state outside 0 … N−1 lies outside the model and is not drawn.
void add_transition_edges(draw_graph& g, const aut_table& aut, int n, std::uint32_t k) {
    for (int state = 0; state < n; ++state) {
        auto row = aut.find(state);
        if (row == aut.end()) continue;
        for (std::uint32_t s = 0; s < k; ++s) {
            auto entry = row->second.find(symbol(s));
            if (entry == row->second.end()) continue;
            const int next = entry->second;
            if (next < 0 || next >= n) continue;
            boost::add_edge(state, next, "label=" + std::to_string(s), g);
        }
    }
}

dot_attributes crossed_attributes(const crossed_style& s, const std::string& label) {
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

}  // namespace

PFSA::draw_status PFSA::drawGraphX(std::string stem, std::string style_file, std::string label) {
    const crossed_style style = read_crossed_style(style_file);
    if (aut.empty()) return draw_status::done;

    num_states = static_cast<std::uint32_t>(aut.size());
    auto row0 = aut.find(0);
    alphabet_size = row0 == aut.end() ? 0 : static_cast<std::uint32_t>(row0->second.size());
    const int n = static_cast<int>(num_states);

    // Vertices 0 … N−1 are the states, N + j the tag box of state j.
    std::vector<std::string> texts(2 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        texts[i] = "<q<SUB>" + std::to_string(i) + "</SUB>>";
        texts[n + i] = tag_box_text(pit, i, style);
    }
    draw_graph g(n);
    add_transition_edges(g, aut, n, alphabet_size);
    for (int j = 0; j < n; ++j)
        boost::add_edge(j, n + j, "arrowhead=none, penwidth=3,color=" + style.taglink_color, g);

    const bool written =
        write_dot_file(stem + ".dot", g, label_writer_html<std::vector<std::string>>(&texts),
                       edge_text_writer(g), crossed_attributes(style, label));
    return render_dot_file(written, stem, style.dot_prog, style.graph_type);
}
