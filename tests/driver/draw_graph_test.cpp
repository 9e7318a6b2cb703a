// The plain drawings of an automaton: exact dot graph files against fixtures, the
// probability threshold of the labelled form, style keys, counts that disagree with
// the tables, and the layout program (a recording stand-in, and the installed one
// where a real drawing is wanted).
#include "driver/draw_graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "automata/pfsa.h"
#include "drawing_helpers.h"
#include "driver/output_file.h"
#include "tests/scratch_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string fixture(const std::string& name) {
    return read_file(std::string(VANTREL_SOURCE_DIR) + "/tests/driver/fixtures/" + name);
}

// Two states over three symbols; the probabilities probe the 0.01 threshold, a
// probability of 0 and the two-decimal rounding.
PFSA three_symbol_automaton() {
    PFSA m;
    m.aut = {{0, {{symbol(0), 1}, {symbol(1), 0}, {symbol(2), -1}}},
             {1, {{symbol(0), 0}, {symbol(1), 1}, {symbol(2), 0}}}};
    m.pit = {{0, {0.01, 0.0099, 0.9801}}, {1, {0.667, 0.0, 0.333}}};
    m.num_states = 2;
    m.alphabet_size = 3;
    return m;
}

class DrawGraph : public ::testing::Test {
protected:
    // A style file `name` with the given graph type followed by further key lines.
    std::string style(const std::string& extra = "", const std::string& type = "NO_DOT",
                      const std::string& name = "style.cfg") {
        return dir.write(name, "#GRAPH_TYPE\n" + type + "\n" + extra);
    }
    // The style key that names a stand-in layout program recording its arguments.
    std::string recorder() { return "#DOT_PROG\n" + recording_program(dir) + "\n"; }
    std::string recorded() const { return read_file(dir.file("args.txt")); }
    // The labelled drawing's dot file, checked to be readable by the layout program.
    std::string labelled(PFSA& m, const std::string& label, const std::string& extra = "") {
        EXPECT_EQ(m.drawGraph(dir.file("g"), style(extra), label), PFSA::draw_status::done);
        EXPECT_TRUE(dot_parses(dir.file("g.dot")));
        return read_file(dir.file("g.dot"));
    }
    // The one-argument form's dot file, drawn inside the scratch directory.
    std::string unlabelled(PFSA& m, const std::string& extra = "") {
        in_directory here(dir.path());
        EXPECT_EQ(m.drawGraph(style(extra)), PFSA::draw_status::done);
        EXPECT_TRUE(dot_parses("Inferred_mc.dot"));
        return read_file("Inferred_mc.dot");
    }
    scratch_dir dir;
};

TEST_F(DrawGraph, LabelledFormMatchesFixture) {
    PFSA m = three_symbol_automaton();
    EXPECT_EQ(labelled(m, "two words"), fixture("draw_graph_labelled.dot"));
}

TEST_F(DrawGraph, UnlabelledFormsMatchTheSameFixture) {
    PFSA m = three_symbol_automaton();
    const std::string expected = fixture("draw_graph_plain.dot");
    EXPECT_EQ(unlabelled(m), expected);

    in_directory here(dir.path());
    style("", "NO_DOT", "dot.cfg");
    ASSERT_EQ(m.drawGraph(), PFSA::draw_status::done);
    EXPECT_EQ(read_file("Inferred_mc.dot"), expected);
    // The free form takes its counts from the tables, not from the automaton.
    ASSERT_EQ(drawGraph(m.aut, m.pit, "free", "png"), PFSA::draw_status::done);
    EXPECT_EQ(read_file("free.dot"), expected);
}

TEST_F(DrawGraph, DrawingLeavesTablesAndCountsAlone) {
    PFSA m = three_symbol_automaton();
    m.num_states = 1;
    m.alphabet_size = 2;
    const aut_table aut = m.aut;
    const pit_table pit = m.pit;
    labelled(m, "");
    unlabelled(m);
    EXPECT_EQ(m.aut, aut);
    EXPECT_EQ(m.pit, pit);
    EXPECT_EQ(m.num_states, 1u);
    EXPECT_EQ(m.alphabet_size, 2u);
}

TEST_F(DrawGraph, ThresholdOfTheLabelledFormComparesTheDouble) {
    const struct {
        double p;
        bool labelled_drawn;
    } cases[] = {{0.01, true},
                 {0.0099, false},
                 {static_cast<double>(0.01f), false},
                 {0.0, false},
                 {1.0, true}};
    for (const auto& c : cases) {
        PFSA m;
        m.aut = {{0, {{symbol(0), 0}}}};
        m.pit = {{0, {c.p}}};
        m.num_states = 1;
        m.alphabet_size = 1;
        const std::string edge = "0->0 [label=\"0(";
        EXPECT_EQ(labelled(m, "").find(edge) != std::string::npos, c.labelled_drawn) << c.p;
        EXPECT_THAT(unlabelled(m), HasSubstr(edge)) << c.p;
    }
}

TEST_F(DrawGraph, StoredCountsDecideStatesAndSymbols) {
    PFSA m = three_symbol_automaton();
    m.num_states = 1;  // the transition 0 -> 1 leads outside the drawn states
    m.alphabet_size = 2;
    const std::string one_state = unlabelled(m);
    EXPECT_THAT(one_state,
                HasSubstr("];\n0[label=<q<SUB>0</SUB>>];\n0->0 [label=\"1(0.01)\"];\n}\n"));
    EXPECT_THAT(one_state, Not(HasSubstr("1[label")));

    m.num_states = 3;     // state 2 has no row: a circle without arrows
    m.alphabet_size = 5;  // symbols 3 and 4 have no entries
    const std::string dot = unlabelled(m);
    EXPECT_THAT(dot, HasSubstr("2[label=<q<SUB>2</SUB>>];\n0->1"));
    EXPECT_THAT(dot, Not(HasSubstr("2->")));
    EXPECT_THAT(dot, Not(HasSubstr("(3")));
}

TEST_F(DrawGraph, TransitionOutsideTheStatesIsNotDrawn) {
    PFSA m;
    m.aut = {{0, {{symbol(0), 7}, {symbol(1), -2}, {symbol(2), 0}}}};
    m.pit = {{0, {0.2, 0.3}}};  // symbol 2 has no probability: it counts as 0
    m.num_states = 1;
    m.alphabet_size = 3;
    const std::string dot = unlabelled(m);
    EXPECT_THAT(dot, Not(HasSubstr("0->7")));
    EXPECT_THAT(dot, HasSubstr("0->0 [label=\"2(0.00)\"];\n}\n"));
    EXPECT_THAT(labelled(m, ""), Not(HasSubstr("->")));
}

TEST_F(DrawGraph, StyleKeys) {
    PFSA m = three_symbol_automaton();
    const std::string keys =
        "#NODE_FONTWEIGHT\nnormal\n#EDEGE_FONTWEIGHT\nlight\n#BGCOLOR\nivory\n"
        "#LABEL_COLOR\norchid\n#NODEFONTSIZE\n11\n#EDGE_COLOR\nred\n";
    const std::string with_label = labelled(m, "x", keys);
    EXPECT_THAT(with_label, HasSubstr("graph [\nbgcolor=ivory, dpi=600, fontcolor=orchid, "));
    EXPECT_THAT(with_label, HasSubstr("fontsize=11, fontweight=light, shape=circle"));
    EXPECT_THAT(with_label, HasSubstr("color=red, fontcolor=midnightblue, fontname=courier, "
                                      "fontsize=11, fontweight=bold,"));
    // The unlabelled forms know neither the background nor the label colour key.
    const std::string plain = unlabelled(m, keys);
    EXPECT_THAT(plain, HasSubstr("graph [\nbgcolor=transparent, dpi=600, rankdir=TD"));
    EXPECT_THAT(plain, HasSubstr("fontsize=11, fontweight=light, shape=circle"));
    EXPECT_THAT(plain, HasSubstr("fontname=courier, fontweight=bold, penwidth=1"));
}

TEST_F(DrawGraph, EmptyTransitionTable) {
    PFSA m;
    const std::string cfg = style(recorder(), "png");
    EXPECT_EQ(m.drawGraph(dir.file("g"), cfg, "x"), PFSA::draw_status::done);
    EXPECT_FALSE(file_exists(dir.file("g.dot")));
    EXPECT_FALSE(file_exists(dir.file("args.txt")));

    // The other forms draw the stored count of 0 states and still render.
    in_directory here(dir.path());
    EXPECT_EQ(m.drawGraph(cfg), PFSA::draw_status::done);
    EXPECT_EQ(read_file("Inferred_mc.dot"), fixture("draw_graph_empty.dot"));
    EXPECT_TRUE(dot_parses("Inferred_mc.dot"));
    EXPECT_EQ(recorded(),
              "-Tpng\nInferred_mc.dot\n-o\n" + temporary_path("Inferred_mc.png") + "\n");
}

TEST_F(DrawGraph, LayoutProgramGetsFourSingleArguments) {
    PFSA m = three_symbol_automaton();
    const std::string stem = dir.file("a b; $(touch x)");
    ASSERT_EQ(m.drawGraph(stem, style(recorder(), "svg"), ""), PFSA::draw_status::done);
    EXPECT_EQ(recorded(), "-Tsvg\n" + stem + ".dot\n-o\n" + temporary_path(stem + ".svg") + "\n");
    EXPECT_FALSE(file_exists(dir.file("x")));
}

TEST_F(DrawGraph, StemBeginningWithADashDoesNotReadAsAnOption) {
    PFSA m = three_symbol_automaton();
    const std::string cfg = style(recorder(), "svg");
    in_directory here(dir.path());
    ASSERT_EQ(m.drawGraph("-Tx", cfg, ""), PFSA::draw_status::done);
    EXPECT_TRUE(file_exists("-Tx.dot"));
    EXPECT_EQ(recorded(), "-Tsvg\n./-Tx.dot\n-o\n" + temporary_path("-Tx.svg") + "\n");
}

TEST_F(DrawGraph, FreeFormGraphTypeArgumentYieldsToTheStyleFile) {
    const PFSA m = three_symbol_automaton();
    in_directory here(dir.path());
    const struct {
        std::string key_lines;
        std::string type_argument;
        std::string args;
    } cases[] = {
        {"", "NO_DOT", ""},
        {"#GRAPH_TYPE\nsvg\n", "NO_DOT", "-Tsvg\ng.dot\n-o\n" + temporary_path("g.svg") + "\n"},
        {"", "gif", "-Tgif\ng.dot\n-o\n" + temporary_path("g.gif") + "\n"}};
    for (const auto& c : cases) {
        std::filesystem::remove("args.txt");
        dir.write("dot.cfg", c.key_lines + recorder());
        EXPECT_EQ(drawGraph(m.aut, m.pit, "g", c.type_argument), PFSA::draw_status::done);
        EXPECT_EQ(recorded(), c.args) << c.type_argument << " " << c.key_lines;
    }
}

TEST_F(DrawGraph, UnwritableDotFileIsReportedAndNotRendered) {
    PFSA m = three_symbol_automaton();
    const std::string stem = dir.file("missing/g");
    testing::internal::CaptureStderr();
    EXPECT_EQ(m.drawGraph(stem, style(recorder(), "png"), ""), PFSA::draw_status::dot_not_written);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "vantrel: could not write the drawing '" + stem + ".dot': No such file or directory\n");
    EXPECT_FALSE(file_exists(dir.file("args.txt")));
}

TEST_F(DrawGraph, LayoutProgramFailuresAreReported) {
    const struct {
        std::string program;
        PFSA::draw_status status;
        std::string reason;
    } cases[] = {{"no-such-layout-program-h9", PFSA::draw_status::layout_not_started,
                  "the layout program could not be started"},
                 {"false", PFSA::draw_status::layout_failed, "the layout program failed"}};
    for (const auto& c : cases) {
        PFSA m = three_symbol_automaton();
        const std::string cfg = style("#DOT_PROG\n" + c.program + "\n", "png");
        testing::internal::CaptureStderr();
        EXPECT_EQ(m.drawGraph(dir.file("g"), cfg, ""), c.status) << c.program;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "vantrel: could not render the drawing '" + dir.file("g") + ".dot': " + c.reason +
                      "\n");
    }
}

TEST_F(DrawGraph, BackslashesBeforeAQuoteOrAtTheEndStayLiteral) {
    const struct {
        std::string label;
        std::string written;
    } cases[] = {{"ends\\", "label=\"ends\\\\\""},
                 {"two\\\\", "label=\"two\\\\\\\\\""},
                 {"a\\\"b", "label=\"a\\\\\\\"b\""},
                 {"in\\nside", "label=\"in\\nside\""}};
    for (const auto& c : cases) {
        PFSA m = three_symbol_automaton();
        EXPECT_THAT(labelled(m, c.label), HasSubstr(c.written)) << c.label;
    }
    PFSA m = three_symbol_automaton();
    EXPECT_THAT(unlabelled(m, "#NODECOLOR\nblue\\\n"), HasSubstr("color=\"blue\\\\\""));
}

TEST_F(DrawGraph, SecondFixedStemDrawingOverwritesTheFirst) {
    PFSA first = three_symbol_automaton();
    PFSA second;
    unlabelled(first);
    EXPECT_EQ(unlabelled(second), fixture("draw_graph_empty.dot"));
}

TEST_F(DrawGraph, RendersRealPngs) {
    PFSA m = three_symbol_automaton();
    const std::string small = "#DPI\n72\n";
    ASSERT_EQ(m.drawGraph(dir.file("with label"), style(small, "png"), "label"),
              PFSA::draw_status::done);
    EXPECT_TRUE(is_png(dir.file("with label.png")));

    in_directory here(dir.path());
    dir.write("dot.cfg", small);
    ASSERT_EQ(m.drawGraph(), PFSA::draw_status::done);
    EXPECT_TRUE(is_png("Inferred_mc.png"));
    ASSERT_EQ(drawGraph(m.aut, m.pit, "free", "png"), PFSA::draw_status::done);
    EXPECT_TRUE(is_png("free.png"));
}

}  // namespace
