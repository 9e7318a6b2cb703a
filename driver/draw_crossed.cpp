// `PFSA::drawGraphX`: a crossed automaton as a dot graph file, one circle per state,
// one arrow per defined transition labelled with its source symbol, and a box per
// state listing its probability row, then rendered by the layout program.
#include <string>
#include <vector>

#include "automata/pfsa.h"
#include "driver/dot_graph.h"

namespace {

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

}  // namespace

PFSA::draw_status PFSA::drawGraphX(const std::string& stem, const drawing_style& style,
                                   const std::string& label) {
    if (aut.empty()) return draw_status::done;

    num_states = static_cast<std::uint32_t>(aut.size());
    auto row0 = aut.find(0);
    alphabet_size = row0 == aut.end() ? 0 : static_cast<std::uint32_t>(row0->second.size());
    const int n = static_cast<int>(num_states);

    // Vertices 0 … N−1 are the states, N + j the tag box of state j.
    std::vector<std::string> texts(2 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        texts[i] = state_text(i);
        texts[n + i] = tag_box_text(pit, i, style);
    }
    draw_graph g(n);
    add_transition_edges(g, aut, n, alphabet_size);
    for (int j = 0; j < n; ++j)
        boost::add_edge(j, n + j, "arrowhead=none, penwidth=3,color=" + style.taglink_color, g);

    const bool written =
        write_dot_file(dot_file(stem), g, label_writer_html<std::vector<std::string>>(&texts),
                       edge_text_writer(g), drawing_attributes(style, label, style.bgcolor));
    return render_dot_file(written, stem, style.dot_prog, style.graph_type);
}
