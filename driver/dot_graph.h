// The style of the automaton drawings, its keys and the values a style file gives them, and
// the names of a drawing's dot file and rendered file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// One style key, written without its leading "#", and the setting it overwrites.
struct style_key {
    const char* name;
    std::string drawing_style::*setting;
    key_kind value;  // a number, a drawing size, or a word the layout program takes as it is
};

// Every style key in the order `crossed_style` applies them.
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

// The dot file of the drawing of stem `stem`, and the file rendered from it.
inline std::string dot_file(const std::string& stem) { return stem + ".dot"; }
inline std::string rendered_file(const std::string& stem, const std::string& graph_type) {
    return stem + "." + graph_type;
}
