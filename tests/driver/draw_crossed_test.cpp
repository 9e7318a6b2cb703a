// The crossed-automaton drawing: exact dot graph files, style keys, the effect on the
// automaton's counts, and the layout program started with four single arguments
// (really rendering with the installed layout program where a drawing is wanted).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "automata/pfsa.h"
#include "drawing_helpers.h"
#include "driver/dot_graph.h"
#include "driver/output_file.h"
#include "tests/scratch_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// State 0 goes to state 1 on symbol 0 and stays on symbol 1; state 1 goes to 0 on symbol 0 and
// stays on symbol 1. Each state's probability row is drawn in its own box, so the row of state 1
// appears as "[0.25 0.75]".
PFSA two_state_automaton() {
    PFSA m;
    m.aut = {{0, {{symbol(0), 1}, {symbol(1), 0}}}, {1, {{symbol(0), 0}, {symbol(1), 1}}}};
    m.pit = {{0, {0.5, 0.5}}, {1, {0.25, 0.75}}};
    return m;
}

// Each test gets its own scratch directory in `dir`. `style` writes style.cfg with the GRAPH_TYPE
// line first and the `extra` lines after it. With the NO_DOT default, no layout program is started
// unless a test passes a type such as svg or png.
class DrawCrossed : public ::testing::Test {
protected:
    // A style file holding the given key/value lines after a no-render setting.
    std::string style(const std::string& extra = "", const std::string& type = "NO_DOT") {
        return dir.write("style.cfg", "#GRAPH_TYPE\n" + type + "\n" + extra);
    }
    // Fails the test unless drawGraphX returns done, then returns the text of g.dot. Each call
    // rewrites style.cfg and g.dot, so looping tests reuse the same two files.
    std::string draw(PFSA& m, const std::string& label = "", const std::string& extra = "") {
        EXPECT_EQ(m.drawGraphX(dir.file("g"), style_of(style(extra)), label),
                  PFSA::draw_status::done);
        return read_file(dir.file("g.dot"));
    }
    scratch_dir dir;
};

// Node numbers follow the states: the two states are 0 and 1, and their probability boxes are 2
// and 3 (state count plus state index). Each box hangs from its state by an arrowless edge. Each
// state's transitions are listed in symbol order, and probabilities are written with two decimals.
TEST_F(DrawCrossed, TwoStatesWithDefaults) {
    PFSA m = two_state_automaton();
    const std::string tag =
        ", shape=box,fontcolor=black, fontname=Helvetica, fontsize=14, penwidth=2, "
        "fillcolor=whitesmoke,color=black]";
    EXPECT_EQ(draw(m),
              "digraph G {\n"
              "graph [\nbgcolor=transparent, dpi=600, rankdir=TD, size=\"40,25\"];\n"
              "node [\ncolor=black, fillcolor=papayawhip, fontcolor=black, fontname=Helvetica, "
              "fontsize=16, fontweight=bold, shape=circle, style=filled];\n"
              "edge [\narrowsize=1, color=darkslategray4, fontcolor=midnightblue, "
              "fontname=Helvetica, fontweight=bold, penwidth=1, style=solid, weight=16];\n"
              "0[label=<q<SUB>0</SUB>>];\n"
              "1[label=<q<SUB>1</SUB>>];\n"
              "2[label=\"[0.50 0.50]\"" +
                  tag +
                  ";\n"
                  "3[label=\"[0.25 0.75]\"" +
                  tag +
                  ";\n"
                  "0->1 [label=0];\n"
                  "0->0 [label=1];\n"
                  "0->2 [arrowhead=none, penwidth=3,color=black];\n"
                  "1->0 [label=0];\n"
                  "1->1 [label=1];\n"
                  "1->3 [arrowhead=none, penwidth=3,color=black];\n"
                  "}\n");
}

// drawGraphX replaces both counts with those of the transition table (2 states, 2 symbols),
// whatever 7 and 9 said before.
TEST_F(DrawCrossed, CountsAreTakenFromTheTransitionTable) {
    PFSA m = two_state_automaton();
    m.num_states = 7;
    m.alphabet_size = 9;
    draw(m);
    EXPECT_EQ(m.num_states, 2u);
    EXPECT_EQ(m.alphabet_size, 2u);
}

// An empty table still returns done but writes no dot file, and the stale counts 4 and 3 are not
// recounted.
TEST_F(DrawCrossed, EmptyTransitionTableWritesNothing) {
    PFSA m;
    m.num_states = 4;
    m.alphabet_size = 3;
    EXPECT_EQ(m.drawGraphX(dir.file("g"), style_of(style()), "x"), PFSA::draw_status::done);
    EXPECT_FALSE(file_exists(dir.file("g.dot")));
    EXPECT_EQ(m.num_states, 4u);
    EXPECT_EQ(m.alphabet_size, 3u);
}

// The label brings fontcolor, label and labelloc=b. The graph attributes stay in name order, so
// the three new ones fall between dpi and rankdir.
TEST_F(DrawCrossed, LabelAddsThreeGraphAttributesAndIsQuotedWithABlank) {
    PFSA m = two_state_automaton();
    EXPECT_THAT(draw(m, "two words"),
                HasSubstr("graph [\nbgcolor=transparent, dpi=600, fontcolor=black, "
                          "label=\"two words\", labelloc=b, rankdir=TD, size=\"40,25\"];\n"));
}

// TAGFILL_COLOR fills the probability boxes, TAGLINK_COLOR colours the edges that join them, and
// RANKDIR replaces TD. LABEL_COLOR is checked to be absent because no label is given here.
TEST_F(DrawCrossed, StyleKeysOverrideDefaults) {
    PFSA m = two_state_automaton();
    const std::string dot =
        draw(m, "",
             "#NODE_FONTWEIGHT\nnormal\n#EDEGE_FONTWEIGHT\nlight\n#RANKDIR\nLR\n"
             "#TAGFILL_COLOR\ngold\n#TAGLINK_COLOR\nred\n#LABEL_COLOR\norchid\n");
    EXPECT_THAT(dot, HasSubstr("fontsize=16, fontweight=light, shape=circle"));
    EXPECT_THAT(dot, HasSubstr("fontname=Helvetica, fontweight=bold, penwidth=1"));
    EXPECT_THAT(dot, HasSubstr("rankdir=LR, size=\"40,25\""));
    EXPECT_THAT(dot, HasSubstr("fillcolor=gold,color=black]"));
    EXPECT_THAT(dot, HasSubstr("0->2 [arrowhead=none, penwidth=3,color=red];"));
    EXPECT_THAT(dot, Not(HasSubstr("orchid")));  // the label colour appears only with a label
}

// Targets of -1 give no labelled edges, yet the box is drawn as node 1 (one state plus index 0).
// Its value 0.004 rounds to 0.00 under two decimals.
TEST_F(DrawCrossed, StateWithoutTransitionsKeepsItsTagBox) {
    PFSA m;
    m.aut = {{0, {{symbol(0), -1}, {symbol(1), -1}}}};
    m.pit = {{0, {0.5, 1.0, 0.004}}};  // three target symbols over two source symbols
    const std::string dot = draw(m);
    EXPECT_THAT(dot, HasSubstr("1[label=\"[0.50 1.00 0.00]\""));
    EXPECT_THAT(dot, HasSubstr("0->1 [arrowhead=none"));
    EXPECT_THAT(dot, Not(HasSubstr("[label=0]")));
}

// A state with no probability row still gets box 1, holding an empty list.
TEST_F(DrawCrossed, MissingProbabilityRowGivesAnEmptyBox) {
    PFSA m;
    m.aut = {{0, {{symbol(0), 0}}}};
    EXPECT_THAT(draw(m), HasSubstr("1[label=\"[]\", shape=box"));
}

// The expected text comes from the same "%.2f" format, so no digits are written in the test: 101
// digits plus ".00" fit the 400-byte buffer.
TEST_F(DrawCrossed, ProbabilityOfAnyMagnitudeIsWrittenInFull) {
    // Outside the model, but a value with 101 digits before the point must not be cut.
    PFSA m;
    m.aut = {{0, {{symbol(0), 0}}}};
    m.pit = {{0, {1e100}}};
    char expected[400];
    std::snprintf(expected, sizeof expected, "%.2f", 1e100);
    EXPECT_THAT(draw(m), HasSubstr("1[label=\"[" + std::string(expected) + "]\""));
}

// Target 5 lies outside the single state 0, so its edge is left out while the in-range edge on
// symbol 1 is still drawn.
TEST_F(DrawCrossed, TransitionOutsideTheStatesIsNotDrawn) {
    PFSA m;
    m.aut = {{0, {{symbol(0), 5}, {symbol(1), 0}}}};
    m.pit = {{0, {1.0}}};
    const std::string dot = draw(m);
    EXPECT_THAT(dot, Not(HasSubstr("->5")));
    EXPECT_THAT(dot, HasSubstr("0->0 [label=1];"));
}

// A missing style file is no error: the defaults stay, and the default graph type renders a PNG
// through the installed layout program, even for a stem holding a blank.
TEST_F(DrawCrossed, MissingStyleFileLeavesDefaultsAndRenders) {
    PFSA m = two_state_automaton();
    const std::string stem = dir.file("no style");
    ASSERT_EQ(m.drawGraphX(stem, style_of(dir.file("absent.cfg")), ""), PFSA::draw_status::done);
    EXPECT_THAT(read_file(stem + ".dot"), HasSubstr("node [\ncolor=black, fillcolor=papayawhip"));
    EXPECT_TRUE(file_exists(stem + ".png"));
}

// The stem holds a blank, a semicolon and $(...). The recorded arguments show it reaching the
// program whole, and no file x appears. The fourth argument is the temporary path, not the final
// .svg.
TEST_F(DrawCrossed, LayoutProgramGetsFourSingleArguments) {
    PFSA m = two_state_automaton();
    const std::string stem = dir.file("a b; $(touch x)");
    const std::string cfg = style("#DOT_PROG\n" + recording_program(dir) + "\n", "svg");
    ASSERT_EQ(m.drawGraphX(stem, style_of(cfg), ""), PFSA::draw_status::done);
    // The program writes the rendered file's temporary, which then replaces it.
    EXPECT_EQ(read_file(dir.file("args.txt")),
              "-Tsvg\n" + stem + ".dot\n-o\n" + temporary_path(stem + ".svg") + "\n");
    EXPECT_FALSE(file_exists(dir.file("x")));
}

// in_directory makes dir the working directory for this test. A relative stem starting with a dash
// gets "./" before the dot file. The temporary output name starts with a dot, so neither argument
// begins with "-".
TEST_F(DrawCrossed, StemBeginningWithADashDoesNotReadAsAnOption) {
    PFSA m = two_state_automaton();
    const std::string cfg = style("#DOT_PROG\n" + recording_program(dir) + "\n", "svg");
    in_directory here(dir.path());
    ASSERT_EQ(m.drawGraphX("-Tx", style_of(cfg), ""), PFSA::draw_status::done);
    EXPECT_TRUE(file_exists("-Tx.dot"));
    EXPECT_EQ(read_file("args.txt"), "-Tsvg\n./-Tx.dot\n-o\n.-Tx.svg.vantrel-part\n");
}

// Each case gives a value ending in, or holding, a backslash. The written attribute doubles every
// backslash and escapes the quote, and dot_parses confirms that the whole file still reads as a
// graph.
TEST_F(DrawCrossed, BackslashesAtTheEndOfAValueStayLiteral) {
    // Unfixed, the trailing backslash would escape the closing quote of the value.
    const struct {
        std::string label;
        std::string style_lines;
        std::string written;
    } cases[] = {{"ends\\", "", "label=\"ends\\\\\""},
                 {"a\\\"b", "", "label=\"a\\\\\\\"b\""},
                 {"", "#NODECOLOR\nblue\\\n", "color=\"blue\\\\\""}};
    for (const auto& c : cases) {
        PFSA m = two_state_automaton();
        EXPECT_THAT(draw(m, c.label, c.style_lines), HasSubstr(c.written)) << c.written;
        EXPECT_TRUE(dot_parses(dir.file("g.dot"))) << c.written;
    }
}

// NO_DOT still writes the dot file, but args.txt stays absent, showing the layout program was
// never run.
TEST_F(DrawCrossed, NoDotStartsNothing) {
    PFSA m = two_state_automaton();
    const std::string cfg = style("#DOT_PROG\n" + recording_program(dir) + "\n");
    ASSERT_EQ(m.drawGraphX(dir.file("g"), style_of(cfg), ""), PFSA::draw_status::done);
    EXPECT_TRUE(file_exists(dir.file("g.dot")));
    EXPECT_FALSE(file_exists(dir.file("args.txt")));
}

// The stem's directory does not exist, so the dot file cannot be written; args.txt stays absent
// because rendering is never attempted.
TEST_F(DrawCrossed, UnwritableDotFileIsReportedAndNotRendered) {
    PFSA m = two_state_automaton();
    const std::string cfg = style("#DOT_PROG\n" + recording_program(dir) + "\n", "png");
    EXPECT_EQ(m.drawGraphX(dir.file("missing/g"), style_of(cfg), ""),
              PFSA::draw_status::dot_not_written);
    EXPECT_FALSE(file_exists(dir.file("args.txt")));
}

// A program that cannot be found gives layout_not_started, while "false" starts and exits
// non-zero, giving layout_failed.
TEST_F(DrawCrossed, LayoutProgramFailuresAreReported) {
    const struct {
        std::string program;
        PFSA::draw_status expected;
    } cases[] = {{"no-such-layout-program-h6", PFSA::draw_status::layout_not_started},
                 {"false", PFSA::draw_status::layout_failed}};
    for (const auto& c : cases) {
        PFSA m = two_state_automaton();
        const std::string cfg = style("#DOT_PROG\n" + c.program + "\n", "png");
        EXPECT_EQ(m.drawGraphX(dir.file("g"), style_of(cfg), ""), c.expected) << c.program;
    }
}

// A layout program that fails after writing part of its output leaves the earlier rendered
// drawing whole, and nothing else behind; one that succeeds replaces it.
TEST_F(DrawCrossed, RenderedDrawingIsReplacedOnlyWhenTheLayoutProgramSucceeds) {
    const struct {
        std::string exit_status;
        PFSA::draw_status expected;
        std::string rendered;
    } cases[] = {{"1", PFSA::draw_status::layout_failed, "earlier\n"},
                 {"0", PFSA::draw_status::done, "part\n"}};
    // The script writes "part" to its fourth argument, the temporary path, then exits with the
    // case's status. g.svg is reset to "earlier" before each run, so the first case can show it is
    // left untouched.
    for (const auto& c : cases) {
        const std::string program =
            dir.write("part-layout", "#!/bin/sh\necho part > \"$4\"\nexit " + c.exit_status + "\n");
        // The script is run directly as the layout program, so it must be executable.
        chmod(program.c_str(), 0755);
        dir.write("g.svg", "earlier\n");
        PFSA m = two_state_automaton();
        EXPECT_EQ(
            m.drawGraphX(dir.file("g"), style_of(style("#DOT_PROG\n" + program + "\n", "svg")), ""),
            c.expected);
        EXPECT_EQ(read_file(dir.file("g.svg")), c.rendered) << c.exit_status;
        EXPECT_FALSE(file_exists(temporary_path(dir.file("g.svg")))) << c.exit_status;
        EXPECT_FALSE(file_exists(temporary_path(dir.file("g.dot")))) << c.exit_status;
    }
}

// DPI 72 keeps the rendered picture small. is_png checks that the layout program really wrote a
// PNG at a path holding blanks.
TEST_F(DrawCrossed, RendersARealPngWithTheLayoutProgram) {
    PFSA m = two_state_automaton();
    const std::string stem = dir.file("model with blanks");
    ASSERT_EQ(m.drawGraphX(stem, style_of(style("#DPI\n72\n", "png")), "label"),
              PFSA::draw_status::done);
    EXPECT_TRUE(is_png(stem + ".png"));
}

// A style already read is the whole style: no file is opened for it.
TEST_F(DrawCrossed, StyleValueIsTheWholeStyle) {
    // The style is built in memory and style() is never called, so style.cfg must still be absent
    // after drawing.
    PFSA m = two_state_automaton();
    drawing_style style;
    style.graph_type = "NO_DOT";
    style.dpi = "72";
    style.taglink_color = "gold";
    ASSERT_EQ(m.drawGraphX(dir.file("g"), style, ""), PFSA::draw_status::done);
    const std::string dot = read_file(dir.file("g.dot"));
    EXPECT_THAT(dot, HasSubstr("dpi=72"));
    EXPECT_THAT(dot, HasSubstr("color=gold"));
    EXPECT_FALSE(file_exists(dir.file("style.cfg")));
}

}  // namespace
