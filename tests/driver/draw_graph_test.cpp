// The plain drawings of an automaton and the crossed drawing styled by a style file: exact dot
// graph files against fixtures, the probability threshold of the labelled form, the style keys
// each form reads, counts that disagree with the tables, the empty automaton, failures named on
// standard error, and the layout program (a recording stand-in, and the installed one where a
// real drawing is wanted). Every drawing runs in a scratch working directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "automata/pfsa.h"
#include "drawing_helpers.h"
#include "driver/dot_graph.h"
#include "driver/output_file.h"
#include "tests/scratch_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::string fixture(const std::string& name) {
    return read_file(std::string(VANTREL_SOURCE_DIR) + "/tests/driver/fixtures/" + name);
}

// Two states over three symbols; the probabilities probe the 0.01 threshold, a probability
// of 0 and the two-decimal rounding.
PFSA three_symbol_automaton() {
    PFSA m;
    m.aut = {{0, {{symbol(0), 1}, {symbol(1), 0}, {symbol(2), -1}}},
             {1, {{symbol(0), 0}, {symbol(1), 1}, {symbol(2), 0}}}};
    m.pit = {{0, {0.01, 0.0099, 0.9801}}, {1, {0.667, 0.0, 0.333}}};
    m.num_states = 2;
    m.alphabet_size = 3;
    return m;
}

// One automaton with a single transition 0 -> 0 on symbol 0 of probability `p`.
PFSA one_transition(double p) {
    PFSA m;
    m.aut = {{0, {{symbol(0), 0}}}};
    m.pit = {{0, {p}}};
    m.num_states = 1;
    m.alphabet_size = 1;
    return m;
}

// A drawing routine with the style file "dot.cfg" of the working directory, and its stem.
struct drawing_form {
    const char* name;
    std::function<void(PFSA&)> draw;
    std::string stem;
};

const drawing_form labelled_form{"drawGraph(stem, file, label)",
                                 [](PFSA& m) { m.drawGraph("g", "dot.cfg", "two words"); }, "g"};

// The forms without a label, which draw every transition.
const drawing_form unlabelled_forms[] = {
    {"drawGraph(file)", [](PFSA& m) { m.drawGraph("dot.cfg"); }, "Inferred_mc"},
    {"drawGraph()", [](PFSA& m) { m.drawGraph(); }, "Inferred_mc"},
    {"free drawGraph", [](PFSA& m) { drawGraph(m.aut, m.pit, "free", "png"); }, "free"},
};

class DrawGraph : public ::testing::Test {
protected:
    // The style file "dot.cfg": the graph type, then further key lines.
    void style(const std::string& extra = "", const std::string& type = "NO_DOT") {
        dir.write("dot.cfg", "#GRAPH_TYPE\n" + type + "\n" + extra);
    }
    // The style key that names a stand-in layout program recording its arguments.
    std::string recorder() { return "#DOT_PROG\n" + recording_program(dir) + "\n"; }
    std::string recorded() const { return read_file("args.txt"); }
    // The dot file `form` writes for `m`, checked to be readable by the layout program.
    std::string drawn(const drawing_form& form, PFSA& m) {
        std::filesystem::remove(form.stem + ".dot");
        form.draw(m);
        EXPECT_TRUE(dot_parses(form.stem + ".dot")) << form.name;
        return read_file(form.stem + ".dot");
    }
    // What `draw` writes on standard error.
    static std::string stderr_of(const std::function<void()>& draw) {
        testing::internal::CaptureStderr();
        draw();
        return testing::internal::GetCapturedStderr();
    }
    scratch_working_dir dir;
};

TEST_F(DrawGraph, LabelledFormMatchesFixture) {
    // 0.01 drawn and 0.0099 left out, 2(0.33) quoted, seven graph attributes, edge font size.
    style();
    PFSA m = three_symbol_automaton();
    EXPECT_EQ(drawn(labelled_form, m), fixture("draw_graph_labelled.dot"));
}

TEST_F(DrawGraph, UnlabelledFormsMatchTheSameFixture) {
    // Every transition, 1(0.00) included, four graph attributes, no edge font size; the free
    // form takes its counts from the tables, which agree here.
    style();
    for (const drawing_form& form : unlabelled_forms) {
        PFSA m = three_symbol_automaton();
        EXPECT_EQ(drawn(form, m), fixture("draw_graph_plain.dot")) << form.name;
    }
}

TEST_F(DrawGraph, ThresholdOnlyInTheLabelledForm) {
    const struct {
        double p;
        bool labelled_drawn;
        std::string edge;
    } cases[] = {{0.01, true, "0->0 [label=\"0(0.01)\"];"},
                 {0.0099, false, "0->0 [label=\"0(0.01)\"];"},
                 {static_cast<double>(0.01f), false, "0->0 [label=\"0(0.01)\"];"},
                 {0.0, false, "0->0 [label=\"0(0.00)\"];"},
                 {0.25, true, "0->0 [label=\"0(0.25)\"];"},
                 {1.0, true, "0->0 [label=\"0(1.00)\"];"}};
    style();
    for (const auto& c : cases) {
        PFSA m = one_transition(c.p);
        EXPECT_EQ(drawn(labelled_form, m).find(c.edge) != std::string::npos, c.labelled_drawn)
            << c.p;
        for (const drawing_form& form : unlabelled_forms)
            EXPECT_THAT(drawn(form, m), HasSubstr(c.edge)) << form.name << " " << c.p;
    }
}

TEST_F(DrawGraph, DrawingLeavesTablesAndCountsAlone) {
    style();
    PFSA m = three_symbol_automaton();
    m.num_states = 1;
    m.alphabet_size = 2;
    const aut_table aut = m.aut;
    const pit_table pit = m.pit;
    drawn(labelled_form, m);
    for (const drawing_form& form : unlabelled_forms) drawn(form, m);
    EXPECT_EQ(m.aut, aut);
    EXPECT_EQ(m.pit, pit);
    EXPECT_EQ(m.num_states, 1u);
    EXPECT_EQ(m.alphabet_size, 2u);
}

TEST_F(DrawGraph, StoredCountsDecideStatesAndSymbolsOfTheMemberForms) {
    style();
    PFSA m = three_symbol_automaton();
    m.num_states = 1;  // the transition 0 -> 1 leads outside the drawn states
    m.alphabet_size = 2;
    for (const drawing_form* form : {&labelled_form, &unlabelled_forms[0]}) {
        const std::string one_state = drawn(*form, m);
        EXPECT_THAT(one_state, HasSubstr("0[label=<q<SUB>0</SUB>>];\n")) << form->name;
        EXPECT_THAT(one_state, Not(HasSubstr("1[label"))) << form->name;
    }
    EXPECT_THAT(drawn(unlabelled_forms[0], m), HasSubstr("0->0 [label=\"1(0.01)\"];\n}\n"));

    m.num_states = 3;     // state 2 has no row: a circle without arrows
    m.alphabet_size = 5;  // symbols 3 and 4 have no entries
    const std::string dot = drawn(unlabelled_forms[0], m);
    EXPECT_THAT(dot, HasSubstr("2[label=<q<SUB>2</SUB>>];\n0->1"));
    EXPECT_THAT(dot, Not(HasSubstr("2->")));
    EXPECT_THAT(dot, Not(HasSubstr("(3")));

    // The free form counts the tables' rows and row 0's entries, whatever the stored counts.
    EXPECT_EQ(drawn(unlabelled_forms[2], m), fixture("draw_graph_plain.dot"));
}

TEST_F(DrawGraph, TransitionOutsideTheStatesIsNotDrawn) {
    style();
    PFSA m;
    m.aut = {{0, {{symbol(0), 7}, {symbol(1), -2}, {symbol(2), 0}}}};
    m.pit = {{0, {0.2, 0.3}}};  // symbol 2 has no probability: it counts as 0
    m.num_states = 1;
    m.alphabet_size = 3;
    for (const drawing_form& form : unlabelled_forms) {
        const std::string dot = drawn(form, m);
        EXPECT_THAT(dot, Not(HasSubstr("0->7"))) << form.name;
        EXPECT_THAT(dot, HasSubstr("0[label=<q<SUB>0</SUB>>];\n0->0 [label=\"2(0.00)\"];\n}\n"))
            << form.name;
    }
    EXPECT_THAT(drawn(labelled_form, m), Not(HasSubstr("->")));
}

TEST_F(DrawGraph, StyleKeysOfEachForm) {
    style(
        "#NODE_FONTWEIGHT\nnormal\n#EDEGE_FONTWEIGHT\nlight\n#BGCOLOR\nivory\n"
        "#LABEL_COLOR\norchid\n#NODEFONTSIZE\n11\n#EDGE_COLOR\nred\n#RANKDIR\nLR\n");
    PFSA m = three_symbol_automaton();
    const std::string with_label = drawn(labelled_form, m);
    EXPECT_THAT(with_label, HasSubstr("graph [\nbgcolor=ivory, dpi=600, fontcolor=orchid, "
                                      "label=\"two words\", labelloc=b, rankdir=LR, "
                                      "size=\"40,25\"];\n"));
    EXPECT_THAT(with_label, HasSubstr("fontsize=11, fontweight=light, shape=circle"));
    EXPECT_THAT(with_label, HasSubstr("edge [\narrowsize=1, color=red, fontcolor=midnightblue, "
                                      "fontname=courier, fontsize=11, fontweight=bold,"));
    // The unlabelled forms know neither the background nor the label colour key.
    for (const drawing_form& form : unlabelled_forms) {
        const std::string plain = drawn(form, m);
        EXPECT_THAT(plain, HasSubstr("graph [\nbgcolor=transparent, dpi=600, rankdir=LR, "
                                     "size=\"40,25\"];\n"))
            << form.name;
        EXPECT_THAT(plain, HasSubstr("fontsize=11, fontweight=light, shape=circle")) << form.name;
        EXPECT_THAT(plain, HasSubstr("edge [\narrowsize=1, color=red, fontcolor=midnightblue, "
                                     "fontname=courier, fontweight=bold, penwidth=1"))
            << form.name;
    }
}

// Which optional keys each drawing reads, the last key line of a key winning, and a value line
// that begins with "#" read as a word, as the configuration reader reads it.
TEST_F(DrawGraph, StyleReaderTakesTheKeysOfItsForm) {
    dir.write("s.cfg",
              "#BGCOLOR\nivory\n#LABEL_COLOR\norchid\n#TAGFILL_COLOR\ngold\n"
              "#NODECOLOR\nblue\n#NODECOLOR\n#ff0000\n");
    const struct {
        style_reads reads;
        std::string bgcolor, label_color, tagfill_color;
    } cases[] = {{{true, true}, "ivory", "orchid", "gold"},
                 {{true, false}, "ivory", "orchid", "whitesmoke"},
                 {{false, false}, "transparent", "black", "whitesmoke"}};
    for (const auto& c : cases) {
        const drawing_style s = read_drawing_style("s.cfg", c.reads, drawing_style());
        EXPECT_EQ(s.bgcolor, c.bgcolor);
        EXPECT_EQ(s.label_color, c.label_color);
        EXPECT_EQ(s.tagfill_color, c.tagfill_color);
        EXPECT_EQ(s.node_color, "#ff0000");
    }
    drawing_style defaults;
    defaults.node_color = "powderblue";
    EXPECT_EQ(read_drawing_style("absent.cfg", {true, true}, defaults).node_color, "powderblue");
}

TEST_F(DrawGraph, EmptyAutomatonPerForm) {
    style(recorder(), "png");
    PFSA m;  // no transition rows, and a stored count of 0 states
    m.drawGraph("g", "dot.cfg", "x");
    EXPECT_FALSE(file_exists("g.dot"));
    EXPECT_FALSE(file_exists("args.txt"));

    // The other forms draw 0 states: header, blocks and closing line, and still render.
    for (const drawing_form& form : unlabelled_forms) {
        std::filesystem::remove("args.txt");
        EXPECT_EQ(drawn(form, m), fixture("draw_graph_empty.dot")) << form.name;
        // The program writes the rendered file's temporary, which then replaces it.
        EXPECT_EQ(recorded(),
                  "-Tpng\n" + form.stem + ".dot\n-o\n" + temporary_path(form.stem + ".png") + "\n")
            << form.name;
    }
}

TEST_F(DrawGraph, SecondFixedStemDrawingOverwritesTheFirst) {
    style();
    for (const drawing_form& form : {unlabelled_forms[0], unlabelled_forms[1]}) {
        PFSA first = three_symbol_automaton();
        PFSA second;
        drawn(form, first);
        EXPECT_EQ(drawn(form, second), fixture("draw_graph_empty.dot")) << form.name;
    }
}

TEST_F(DrawGraph, FreeFormGraphTypeArgumentYieldsToTheStyleFile) {
    const PFSA m = three_symbol_automaton();
    const struct {
        std::string key_lines;
        std::string type_argument;
        std::string args;
    } cases[] = {{"", "NO_DOT", ""},
                 {"#GRAPH_TYPE\nsvg\n", "NO_DOT", "-Tsvg\ng.dot\n-o\n.g.svg.vantrel-part\n"},
                 {"#GRAPH_TYPE\nNO_DOT\n", "svg", ""},
                 {"", "gif", "-Tgif\ng.dot\n-o\n.g.gif.vantrel-part\n"}};
    for (const auto& c : cases) {
        std::filesystem::remove("args.txt");
        dir.write("dot.cfg", c.key_lines + recorder());
        drawGraph(m.aut, m.pit, "g", c.type_argument);
        EXPECT_TRUE(file_exists("g.dot"));
        EXPECT_EQ(recorded(), c.args) << c.type_argument << " " << c.key_lines;
    }
}

TEST_F(DrawGraph, LayoutProgramGetsFourSingleArguments) {
    style(recorder(), "svg");
    PFSA m = three_symbol_automaton();
    const std::string stem = dir.file("a b; $(touch x)");
    m.drawGraph(stem, "dot.cfg", "");
    EXPECT_EQ(recorded(), "-Tsvg\n" + stem + ".dot\n-o\n" + temporary_path(stem + ".svg") + "\n");
    EXPECT_FALSE(file_exists("x"));

    m.drawGraph("-Tx", "dot.cfg", "");
    EXPECT_TRUE(file_exists("-Tx.dot"));
    EXPECT_EQ(recorded(), "-Tsvg\n./-Tx.dot\n-o\n.-Tx.svg.vantrel-part\n");
}

TEST_F(DrawGraph, BackslashesBeforeAQuoteOrAtTheEndStayLiteral) {
    const struct {
        std::string label;
        std::string written;
    } cases[] = {{"ends\\", "label=\"ends\\\\\""},
                 {"two\\\\", "label=\"two\\\\\\\\\""},
                 {"a\\\"b", "label=\"a\\\\\\\"b\""},
                 {"in\\nside", "label=\"in\\nside\""}};
    style();
    for (const auto& c : cases) {
        PFSA m = three_symbol_automaton();
        m.drawGraph("g", "dot.cfg", c.label);
        EXPECT_THAT(read_file("g.dot"), HasSubstr(c.written)) << c.label;
        EXPECT_TRUE(dot_parses("g.dot")) << c.label;
    }
    style("#NODECOLOR\nblue\\\n");
    PFSA m = three_symbol_automaton();
    EXPECT_THAT(drawn(unlabelled_forms[0], m), HasSubstr("color=\"blue\\\\\""));
}

// The style-file form draws exactly what the run's form draws with the style the run reads.
TEST_F(DrawGraph, StyleFileDrawGraphXReadsItsFile) {
    const std::string cfg = dir.write(
        "x.cfg",
        "#GRAPH_TYPE\nNO_DOT\n#RANKDIR\nLR\n#NODE_FONTWEIGHT\nnormal\n#EDEGE_FONTWEIGHT\nlight\n"
        "#TAGFILL_COLOR\ngold\n#LABEL_COLOR\norchid\n#BGCOLOR\nivory\n");
    for (const std::string label : {"", "two words"}) {
        PFSA by_file = three_symbol_automaton();
        PFSA by_style = three_symbol_automaton();
        by_file.num_states = 7;
        by_file.drawGraphX("file", cfg, label);
        drawing_style run_style;  // the run's check names the font weight pair: not tested here
        stderr_of([&] { run_style = style_of(cfg); });
        ASSERT_EQ(by_style.drawGraphX("style", run_style, label), PFSA::draw_status::done);
        const std::string dot = read_file("file.dot");
        EXPECT_EQ(dot, read_file("style.dot")) << label;
        EXPECT_THAT(dot, HasSubstr("rankdir=LR, size=\"40,25\""));
        EXPECT_THAT(dot, HasSubstr("fontsize=16, fontweight=light, shape=circle"));
        EXPECT_THAT(dot, HasSubstr("fontname=Helvetica, fontweight=bold, penwidth=1"));
        EXPECT_THAT(dot, HasSubstr("fillcolor=gold,color=black]"));
        EXPECT_EQ(by_file.num_states, 2u);  // counted from the transition table
        EXPECT_EQ(by_file.alphabet_size, 3u);
    }
    EXPECT_THAT(read_file("file.dot"), HasSubstr("bgcolor=ivory, dpi=600, fontcolor=orchid"));

    // An empty automaton: no file, no program, counts unchanged.
    dir.write("x.cfg", "#GRAPH_TYPE\npng\n" + recorder());
    PFSA empty;
    empty.num_states = 4;
    empty.drawGraphX("empty", cfg, "x");
    EXPECT_FALSE(file_exists("empty.dot"));
    EXPECT_FALSE(file_exists("args.txt"));
    EXPECT_EQ(empty.num_states, 4u);
}

// The routines return nothing: a dot file that cannot be written is named on standard error,
// and nothing is rendered from it.
TEST_F(DrawGraph, UnwritableDotFileIsNamed) {
    const std::string cfg = "#GRAPH_TYPE\npng\n" + recorder();
    dir.write("dot.cfg", cfg);
    std::filesystem::create_directory("Inferred_mc.dot");  // in the way of the fixed stem
    const struct {
        const char* name;
        std::function<void(PFSA&)> draw;
        std::string dot;
    } cases[] = {
        {"drawGraphX(stem, file, label)", [](PFSA& m) { m.drawGraphX("missing/g", "dot.cfg", ""); },
         "missing/g.dot"},
        {"drawGraph(stem, file, label)", [](PFSA& m) { m.drawGraph("missing/g", "dot.cfg", ""); },
         "missing/g.dot"},
        {"drawGraph(file)", [](PFSA& m) { m.drawGraph("dot.cfg"); }, "Inferred_mc.dot"},
        {"drawGraph()", [](PFSA& m) { m.drawGraph(); }, "Inferred_mc.dot"},
        {"free drawGraph", [](PFSA& m) { drawGraph(m.aut, m.pit, "missing/g", "png"); },
         "missing/g.dot"},
    };
    for (const auto& c : cases) {
        PFSA m = three_symbol_automaton();
        EXPECT_THAT(stderr_of([&] { c.draw(m); }),
                    StartsWith("vantrel: could not write the drawing '" + c.dot + "': "))
            << c.name;
        EXPECT_FALSE(file_exists("args.txt")) << c.name;
    }
}

TEST_F(DrawGraph, LayoutProgramFailuresAreNamed) {
    const struct {
        std::string program;
        std::string reason;
    } cases[] = {{"no-such-layout-program-h9", "the layout program could not be started"},
                 {"false", "the layout program failed"}};
    for (const auto& c : cases) {
        style("#DOT_PROG\n" + c.program + "\n", "png");
        const std::string expected =
            "vantrel: could not render the drawing 'g.dot': " + c.reason + "\n";
        PFSA m = three_symbol_automaton();
        EXPECT_EQ(stderr_of([&] { m.drawGraph("g", "dot.cfg", ""); }), expected) << c.program;
        EXPECT_EQ(stderr_of([&] { m.drawGraphX("g", "dot.cfg", ""); }), expected) << c.program;
    }
}

TEST_F(DrawGraph, RendersRealPngs) {
    const std::string small = "#DPI\n72\n";
    style(small, "png");
    PFSA m = three_symbol_automaton();
    const std::string done = stderr_of([&] {
        m.drawGraph("with label", "dot.cfg", "label");
        m.drawGraphX("crossed", "dot.cfg", "label");
        m.drawGraph();
        drawGraph(m.aut, m.pit, "free", "png");
    });
    EXPECT_EQ(done, "");
    for (const char* png : {"with label.png", "crossed.png", "Inferred_mc.png", "free.png"})
        EXPECT_TRUE(is_png(png)) << png;
}

}  // namespace
