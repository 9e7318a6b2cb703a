// The drawing style file's check: findings by file and line, the lines it takes as read
// being those the style reader reads (a value line is whatever line follows its key line),
// the style files of the examples and of the tests accepted, a file that is also the
// configuration file, and the refusal of a style file that cannot be opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/config_keys.h"
#include "driver/dot_graph.h"
#include "driver/options.h"
#include "foundation/tool_messages.h"
#include "tests/driver/tool_process.h"
#include "tests/driver/tool_rows.h"
#include "tests/scratch_dir.h"

namespace {

// The findings of the run's check of the style file `path` (the configuration file too
// when `also_configuration`), as "refused: text" or "named: text", with the file's directory
// cut off.
std::vector<std::string> findings_of(const std::string& path, bool also_configuration = false) {
    driver_settings s;
    s.config_file = also_configuration ? path : path + ".absent";
    read_configuration_keys(s);
    s.run.produce_graph = true;
    s.run.dot_cfg_x = path;
    style_values values;
    testing::internal::CaptureStderr();
    drawing_style_accepted(s, values);
    std::istringstream err(testing::internal::GetCapturedStderr());
    const std::string prefix = "vantrel: " + path.substr(0, path.rfind('/') + 1);
    const std::string refused = tool_messages::nothing_run;
    std::vector<std::string> out;
    for (std::string line; std::getline(err, line);) {
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        line.erase(0, prefix.size());
        const bool refusal =
            line.size() >= refused.size() &&
            line.compare(line.size() - refused.size(), refused.size(), refused) == 0;
        if (refusal) line.erase(line.size() - refused.size());
        out.push_back((refusal ? "refused: " : "named: ") + line);
    }
    return out;
}

// The values of the style file `path` as the run reads them.
drawing_style style_read_from(const std::string& path) {
    driver_settings s;
    s.run.produce_graph = true;
    s.run.dot_cfg_x = path;
    style_values values;
    testing::internal::CaptureStderr();
    drawing_style_accepted(s, values);
    testing::internal::GetCapturedStderr();
    return crossed_style(values);
}

using texts = std::vector<std::string>;

TEST(DrawStyle, FindingsNameFileLineKeyAndValue) {
    const struct {
        std::string text;
        texts found;
    } cases[] = {
        // A value line is the line after the key line, whatever it holds.
        {"#NODECOLOR\n#ff0000\n#EDGE_COLOR\nred\n", {}},
        {"#NODECOLOR\n#EDGE_COLOR\nred\n",
         {"refused: s.cfg:2: NODECOLOR '#EDGE_COLOR': a key line is read as its value; expected "
          "one word"}},
        // A value line is never a key line of its own key: '96' is read by no key.
        {"#DPI\n#DPI\n96\n",
         {"refused: s.cfg:2: DPI '#DPI': a key line is read as its value; expected a finite "
          "number",
          "refused: s.cfg:3: DPI: '96' is not read: only the line after the key line is"}},
        // Comment lines are no value lines.
        {"#DPI\n% 72\n96\n", {}},
        {"#DPI\n72\n% x\n96\n",
         {"refused: s.cfg:4: DPI: '96' is not read: only the line after the key line is"}},
        {"#DPI\nhigh\n", {"refused: s.cfg:2: DPI 'high': expected a finite number"}},
        {"#DPI 96\n72\n",
         {"refused: s.cfg:1: DPI: '96' on the key line is not read: a value goes on the next "
          "line"}},
        {"#NODE_FONTNAME\nTimes New Roman\n",
         {"refused: s.cfg:2: NODE_FONTNAME 'Times New Roman': expected one word alone on its "
          "line"}},
        {"#EDGE_PENWIDTH\n",
         {"refused: s.cfg:1: EDGE_PENWIDTH has no value line (the file ends after it); expected "
          "a finite number"}},
        {"#GRAPH_SIZE\n7.5,10!\n#ARROW_SIZE\n.5\n#NODEFONTSIZE\n-3e1\n", {}},
        {"#GRAPH_SIZE\n8,x\n",
         {"refused: s.cfg:2: GRAPH_SIZE '8,x': expected a size in inches: a width or "
          "width,height of numbers, optionally followed by '!'"}},
        {"#DPI\n72\n#DPI\n96\n", {"named: s.cfg:4: DPI '96' replaces '72' of line 2"}},
        {"#EDEGE_FONTWEIGHT\nlight\n#NODE_FONTWEIGHT\nnormal\n",
         {"named: s.cfg:2: EDEGE_FONTWEIGHT 'light' replaces NODE_FONTWEIGHT 'normal' of line 4: "
          "both keys set one setting"}},
        {"%c\n\n#NODECOLOUR\nred\n# note\n#PRODUCE_LOG\n1\n",
         {"named: s.cfg:3: key NODECOLOUR is not a drawing style key; it is ignored",
          "named: s.cfg:5: '# note' names no key (the key follows '#' without a blank); it is "
          "ignored",
          "named: s.cfg:6: key PRODUCE_LOG is not a drawing style key; it is ignored"}},
        {"x\ny\nz\n#DPI\n72\n",
         {"named: s.cfg:1: 'x' comes before any key line; it is ignored, as are the 2 lines "
          "after it"}},
    };
    const scratch_dir dir;
    for (const auto& c : cases)
        EXPECT_EQ(findings_of(dir.write("s.cfg", c.text)), c.found) << c.text;
}

// The lines the check takes as read are the reader's: the values read are those lines'.
TEST(DrawStyle, CheckReadsWhatTheReaderReads) {
    const scratch_dir dir;
    const std::string path =
        dir.write("s.cfg", "#NODECOLOR\n#EDGE_COLOR\nred\n#DPI\n% 72\n96\n#DPI\n#DPI\n50\n");
    const drawing_style s = style_read_from(path);
    EXPECT_EQ(s.node_color, "#EDGE_COLOR");
    EXPECT_EQ(s.edge_color, "red");
    EXPECT_EQ(s.dpi, "#DPI");
    driver_settings both;
    both.config_file = both.run.dot_cfg_x = path;
    read_configuration_keys(both);
    EXPECT_EQ(style_lines_in_configuration(both), (std::set<std::size_t>{1, 2, 3, 4, 6, 7, 8}));
}

TEST(DrawStyle, StyleFilesOfTheExamplesAndTheTestsPass) {
    const scratch_dir dir;
    EXPECT_EQ(findings_of(std::string(VANTREL_SOURCE_DIR) + "/examples/dot.cfg"), texts{});
    for (const char* text :
         {"#GRAPH_TYPE\npng\n#DPI\n50\n",
          "#GRAPH_SIZE\n4,4\n#NODECOLOR\nred\n#GRAPH_TYPE\nNO_DOT\n",
          "#DOT_PROG\nno-such-layout-program\n", "#GRAPH_TYPE\ndot\n#DOT_PROG\ntrue\n",
          "#GRAPH_TYPE\nNO_DOT\n#NODECOLOR\nblue\\\n#DPI\n72\n#RANKDIR\nLR\n#TAGFILL_COLOR\ngold\n"
          "#LABEL_COLOR\norchid\n#BGCOLOR\nivory\n#NODEFONTSIZE\n11\n#EDGE_COLOR\nred\n"})
        EXPECT_EQ(findings_of(dir.write("s.cfg", text)), texts{}) << text;
}

// One file for both readers: neither names the other's keys, and what neither reads is
// named once, by the configuration file's check.
TEST(DrawStyle, StyleFileThatIsTheConfigurationFile) {
    const scratch_dir dir;
    const std::string path =
        dir.write("both.cfg",
                  "#DOT_CFG_X\nboth.cfg\n#GRAPH_TYPE\nNO_DOT\n#NODECOLOR\n#ff0000\n#OMEGA_VECTOR\n"
                  "0 1\n1 0\n#OFFSET_MIN\n1\n#BOGUS\nx\n");
    EXPECT_EQ(findings_of(path, true), texts{});
    EXPECT_EQ(findings_of(path, false).size(), 4u);  // DOT_CFG_X, OMEGA_VECTOR, OFFSET_MIN, BOGUS
    driver_settings s;
    s.config_file = path;
    read_configuration_keys(s);
    s.run.dot_cfg_x = path;  // the file's own DOT_CFG_X names it relative to its directory
    testing::internal::CaptureStderr();
    EXPECT_TRUE(findings_accepted(s.configuration_found.findings, style_lines_in_configuration(s)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vantrel: " + path + ":12: key BOGUS is not a configuration key; it is ignored\n");
}

TEST(DrawStyle, StyleFileThatCannotBeOpened) {
    const scratch_dir dir;
    const struct {
        std::string style;
        bool keyed, drawing, accepted;
        std::string err;
    } cases[] = {
        {"absent.cfg", false, true, true, ""},  // the built-in name: the built-in style
        {"absent.cfg", true, true, false,
         "vantrel: cannot open drawing style file '" + dir.file("absent.cfg") +
             "' (DOT_CFG_X in g.cfg): No such file or directory; nothing was run\n"},
        {"", false, true, false,  // the scratch directory itself
         "vantrel: cannot open drawing style file '" + dir.file("") +
             "' (no DOT_CFG_X: the built-in name): Is a directory; nothing was run\n"},
        {"absent.cfg", true, false, true, ""},  // no drawing reads it
    };
    for (const auto& c : cases) {
        driver_settings s;
        s.config_file = "g.cfg";
        s.run.dot_cfg_x = dir.file(c.style);
        s.run.produce_graph = c.drawing;
        if (c.keyed) s.configuration_found.held.insert("DOT_CFG_X");
        testing::internal::CaptureStderr();
        style_values values;
        EXPECT_EQ(drawing_style_accepted(s, values), c.accepted) << c.style;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.style;
    }
}

// The style the check read is the style of every drawing of the run, whatever becomes of the
// file later; a later read reads the file as it is then.
TEST(DrawStyle, TheRunKeepsTheStyleItChecked) {
    const scratch_dir dir;
    driver_settings s;
    s.run.produce_graph = true;
    s.run.dot_cfg_x = dir.write("s.cfg", "#GRAPH_TYPE\nNO_DOT\n#DPI\n72\n");
    style_values values;
    ASSERT_TRUE(drawing_style_accepted(s, values));
    dir.write("s.cfg", "#GRAPH_TYPE\ndot\n#DPI\n96\n");
    const drawing_style kept = crossed_style(values);
    EXPECT_EQ(kept.graph_type, "NO_DOT");
    EXPECT_EQ(kept.dpi, "72");
    EXPECT_EQ(style_read_from(s.run.dot_cfg_x).graph_type, "dot");
}

// A style file that is the configuration file takes its values from the configuration
// file's one read.
TEST(DrawStyle, StyleFileThatIsTheConfigurationFileIsNotReadAgain) {
    const scratch_dir dir;
    driver_settings s;
    s.config_file = s.run.dot_cfg_x =
        dir.write("both.cfg", "#DOT_CFG_X\nboth.cfg\n#GRAPH_TYPE\nNO_DOT\n");
    s.run.produce_graph = true;
    s.configuration_found.held.insert("DOT_CFG_X");
    s.configuration = read_keyed_file(s.config_file);
    std::filesystem::remove(s.config_file);
    style_values values;
    EXPECT_TRUE(drawing_style_accepted(s, values));
    EXPECT_EQ(crossed_style(values).graph_type, "NO_DOT");
}

// A layout program that changes the style file as it renders: every later drawing still
// renders the type the check passed, and no drawing writes over its own dot file.
TEST(DrawStyle, StyleFileChangedDuringTheRunChangesNoDrawing) {
    const scratch_dir root;
    const std::string dir =
        tool_rows::row_directory(root, "style_changed", {{"d.txt", tool_rows::drawn_series}});
    tool_rows::write_files(dir, {{"g.cfg", "#DOT_CFG_X\ns.cfg\n"},
                                 {"s.cfg", "#GRAPH_TYPE\npng\n#DOT_PROG\n./layout\n"},
                                 {"layout",
                                  "#!/bin/sh\nprintf '#GRAPH_TYPE\\ndot\\n#DOT_PROG\\n./layout\\n' "
                                  "> s.cfg\necho rendered > \"$4\"\n"}});
    ::chmod((dir + "/layout").c_str(), 0755);
    const tool_process::outcome got = tool_process::run_tool(
        dir, tool_rows::quiet({"-c", "g.cfg", "-k", "0:1", "-B", "1", "-E", "3", "-a"}));
    EXPECT_EQ(got.status, 0) << got.err;
    for (const char* delay : {"1", "2", "3"}) {
        const std::string stem = dir + "/model_0_1_DEL_" + delay;
        EXPECT_EQ(read_file(stem + ".dot").rfind("digraph", 0), 0u) << stem;
        EXPECT_EQ(read_file(stem + ".png"), "rendered\n") << stem;
    }
}

}  // namespace
