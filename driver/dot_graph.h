// Pieces shared by the automaton drawings: the drawing graph, the vertex writer
// `label_writer_html`, the style settings with their keys and attribute blocks, the
// dot graph file writer and the start of the external layout program that renders it.
#pragma once

#include <cerrno>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
#include "driver/config_keys.h"
#include "driver/output_file.h"
#include "foundation/tool_messages.h"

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

// Writes "[label=" + the vertex's text + "]", unquoted, so the text may be an HTML-like
// label or a quoted label followed by further attributes.
template <class Texts>
class label_writer_html {
public:
    explicit label_writer_html(const Texts* texts) : texts_(texts) {}
    template <class Vertex>
    void operator()(std::ostream& out, const Vertex& v) const {
        out << "[label=" << (*texts_)[v] << "]";
    }

private:
    const Texts* texts_;
};

// Writes "[" + the edge's text + "]": the text holds the edge's whole attribute list.
class edge_text_writer {
public:
    explicit edge_text_writer(const draw_graph& g) : g_(g) {}
    template <class Edge>
    void operator()(std::ostream& out, const Edge& e) const {
        out << "[" << boost::get(boost::edge_name, g_, e) << "]";
    }

private:
    const draw_graph& g_;
};

// Style settings of a drawing, at the crossed drawing's defaults.
struct drawing_style {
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

// One style key, written without its leading "#", and the setting it overwrites.
struct style_key {
    const char* name;
    std::string drawing_style::*setting;
    key_kind value;  // a number, a drawing size, or a word the layout program takes as it is
};

// Every style key in the order `crossed_style` applies them.
const std::vector<style_key>& style_keys();

// The values a style file gives its keys, read once: one per entry of `style_keys`, each
// the first token of the value line under the key's last key line, none where the file
// gives the key no value.
struct style_values {
    std::vector<std::optional<std::string>> of_key{style_keys().size()};

    // Whether the file gives the key `name` a value.
    bool given(std::string_view name) const;
};

// The crossed drawing's style: its defaults with every key of `values`, in the keys' order.
drawing_style crossed_style(const style_values& values);

// The attribute blocks of a drawing: with a non-empty label "labelloc", "label" and
// "fontcolor", then the graph's background `bgcolor` and the other graph, node and edge
// attributes from `s`.
dot_attributes drawing_attributes(const drawing_style& s, const std::string& label,
                                  const std::string& bgcolor);

// The vertex text of state i: "<q<SUB>i</SUB>>".
std::string state_text(std::size_t i);

// The dot file of the drawing of stem `stem`, and the file rendered from it.
inline std::string dot_file(const std::string& stem) { return stem + ".dot"; }
inline std::string rendered_file(const std::string& stem, const std::string& graph_type) {
    return stem + "." + graph_type;
}

// `p` as "%1.2f" with a full stop whatever the locale.
std::string two_decimals(double p);

// `value` with every run of backslashes at its end or just before a double quote
// doubled: the writer escapes the quote but not a backslash before it, so such a run
// would escape the closing or the escaped quote. Other backslashes stay as they are.
std::string dot_safe(const std::string& value);

// The attribute blocks with every value made `dot_safe`.
dot_attributes dot_safe(dot_attributes attrs);

// Writes the dot graph file of `g` to `path`, whole or not at all (see output_file.h); the
// attribute values go through `dot_safe`. False when the file could not be written whole;
// errno then holds the error of the failed open or write.
template <class VertexWriter, class EdgeWriter>
bool write_dot_file(const std::string& path, const draw_graph& g, VertexWriter vw, EdgeWriter ew,
                    const dot_attributes& attrs);

// Starts the layout program (found on the search path unless the name holds a slash)
// with "-T<type>", the dot file, "-o" and the output file as four single arguments,
// without a shell, and waits for it. A file name that begins with "-" is passed behind
// "./", so that it cannot read as an option. While it runs, it is the writer of `written`.
PFSA::draw_status run_layout_program(const std::string& program, const std::string& graph_type,
                                     const std::string& dot_file, const std::string& output_file,
                                     ::output_file* written = nullptr);

// Renders stem + ".dot" into stem + "." + graph type, unless the type is "NO_DOT" or
// the dot file was not written (then nothing is started). The layout program writes the
// temporary of the rendered file, which replaces it once the program has succeeded.
PFSA::draw_status render_dot_file(bool dot_written, const std::string& stem,
                                  const std::string& program, const std::string& graph_type);

// ---- implementation details below ----

template <class VertexWriter, class EdgeWriter>
bool write_dot_file(const std::string& path, const draw_graph& g, VertexWriter vw, EdgeWriter ew,
                    const dot_attributes& attrs) {
    const dot_attributes safe = dot_safe(attrs);
    errno = write_whole_file(
        path, "the drawing " + tool_messages::quoted(path), [&](std::ostream& out) {
            boost::write_graphviz(
                out, g, vw, ew,
                boost::make_graph_attributes_writer(safe.graph, safe.node, safe.edge));
        });
    return errno == 0;
}
