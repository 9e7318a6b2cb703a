// The style of the automaton drawings, its keys and the values a style file gives them, the
// names of a drawing's dot file and rendered file, the report of a failed drawing, and the free
// plain drawing of a pair of tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automata/pfsa.h"
#include "driver/config_keys.h"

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

// Which drawings read a style key: every drawing, or only those that read its group.
enum class style_group { every_drawing, background_and_label, tags };

// One style key, written without its leading "#", and the setting it overwrites.
struct style_key {
    const char* name;
    std::string drawing_style::*setting;
    key_kind value;  // a number, a drawing size, or a word the layout program takes as it is
    style_group group = style_group::every_drawing;
};

// The optional key groups a drawing reads.
struct style_reads {
    bool background_and_label;  // BGCOLOR and LABEL_COLOR
    bool tags;                  // TAGLINK_COLOR, TAGBORDER_COLOR and TAGFILL_COLOR
};

// Every style key in the order the drawings apply them.
const std::vector<style_key>& style_keys();

// The values a style file gives its keys: one per entry of `style_keys`, none where the file
// gives the key no value.
struct style_values {
    std::vector<std::optional<std::string>> of_key{style_keys().size()};

    // Whether the file gives the key `name` a value.
    bool given(std::string_view name) const;
};

// The crossed drawing's style: its defaults with every key of `values`, in the keys' order.
drawing_style crossed_style(const style_values& values);

// `defaults` with the keys of `style_file` that `reads` takes, in the keys' order, each read by
// `CONFIG`'s single-value read of a word; a missing file or key leaves the default.
drawing_style read_drawing_style(const std::string& style_file, style_reads reads,
                                 drawing_style defaults);

// The dot file of the drawing of stem `stem`, and the file rendered from it.
inline std::string dot_file(const std::string& stem) { return stem + ".dot"; }
inline std::string rendered_file(const std::string& stem, const std::string& graph_type) {
    return stem + "." + graph_type;
}

// Names a failed drawing of `stem` on standard error, with the option that asked for it when
// there is one; true when it was done. Call it right after the drawing: a dot file not written
// left its error in errno.
bool report_drawing(PFSA::draw_status status, const std::string& stem,
                    const std::string& option = "");

// The tables' automaton (N = rows of `aut`, K = entries of its row 0) to stem + ".dot", one
// arrow per defined transition labelled symbol(probability), styled by "dot.cfg", then rendered
// as `graph_type` unless "dot.cfg" gives a GRAPH_TYPE; failures are named on standard error.
void drawGraph(aut_table aut, pit_table pit, std::string stem, std::string graph_type);
