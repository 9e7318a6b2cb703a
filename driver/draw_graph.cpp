// The plain drawings of an automaton: one circle per state, one arrow per transition
// labelled with its symbol and probability, written as a dot graph file and rendered
// by the layout program (`PFSA::drawGraph` forms and the free `drawGraph`).
#include "driver/draw_graph.h"

#include <cstdint>
#include <string>
#include <vector>

#include "driver/dot_graph.h"
#include "driver/draw_report.h"

namespace {

// The labelled form leaves out transitions less likely than this.
constexpr double kMinShownProbability = 0.01;

// Which of the routines draws: the labelled one has the threshold, the graph label,
// the background and label colour keys, and the edge font size.
enum class plain_form { labelled, unlabelled };

// The style of the plain drawings: their own defaults, then the style file's keys (the
// background and label colour only for the labelled form, no tag box keys).
drawing_style read_plain_style(const std::string& style_file, plain_form form,
                               const std::string& graph_type) {
    drawing_style s;
    s.node_color = "powderblue";
    s.edge_weight = "20";
    s.edge_fontname = s.node_fontname = "courier";
    s.edge_color = "slateblue1";
    s.node_fillcolor = "mintcream";
    s.graph_type = graph_type;
    read_drawing_style(style_file, {form == plain_form::labelled, false}, s);
    return s;
}

// "%d(%1.2f)" with a full stop whatever the locale: symbol 1 at 0.25 gives 1(0.25).
std::string edge_text(std::uint32_t s, double p) {
    return std::to_string(s) + "(" + two_decimals(p) + ")";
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

dot_attributes plain_attributes(const drawing_style& s, plain_form form, const std::string& label) {
    if (form == plain_form::unlabelled) return drawing_attributes(s, "", "transparent");
    dot_attributes a = drawing_attributes(s, label, s.bgcolor);
    a.edge["fontsize"] = s.node_fontsize;
    return a;
}

// The drawing of tables with `n` states over `k` symbols: dot file, then rendering.
PFSA::draw_status draw_plain(const aut_table& aut, const pit_table& pit, std::uint32_t n,
                             std::uint32_t k, const std::string& stem, const drawing_style& style,
                             plain_form form, const std::string& label) {
    std::vector<std::string> texts(n);
    for (std::uint32_t i = 0; i < n; ++i) texts[i] = state_text(i);
    draw_graph g(n);
    add_plain_edges(g, aut, pit, n, k, form);

    const bool written =
        write_dot_file(dot_file(stem), g, label_writer_html<std::vector<std::string>>(&texts),
                       boost::make_label_writer(boost::get(boost::edge_name, g)),
                       plain_attributes(style, form, label));
    const PFSA::draw_status status =
        render_dot_file(written, stem, style.dot_prog, style.graph_type);
    report_drawing(status, stem);
    return status;
}

const char* const kFixedStem = "Inferred_mc";

}  // namespace

PFSA::draw_status PFSA::drawGraph(std::string stem, std::string style_file, std::string label) {
    if (aut.empty()) return draw_status::done;
    const drawing_style style = read_plain_style(style_file, plain_form::labelled, "png");
    return draw_plain(aut, pit, num_states, alphabet_size, stem, style, plain_form::labelled,
                      label);
}

PFSA::draw_status PFSA::drawGraph(std::string style_file) {
    const drawing_style style = read_plain_style(style_file, plain_form::unlabelled, "png");
    return draw_plain(aut, pit, num_states, alphabet_size, kFixedStem, style,
                      plain_form::unlabelled, "");
}

PFSA::draw_status PFSA::drawGraph() { return drawGraph("dot.cfg"); }

PFSA::draw_status drawGraph(aut_table aut, pit_table pit, std::string stem,
                            std::string graph_type) {
    const auto row0 = aut.find(0);
    const std::uint32_t k = row0 == aut.end() ? 0 : static_cast<std::uint32_t>(row0->second.size());
    const drawing_style style = read_plain_style("dot.cfg", plain_form::unlabelled, graph_type);
    return draw_plain(aut, pit, static_cast<std::uint32_t>(aut.size()), k, stem, style,
                      plain_form::unlabelled, "");
}
