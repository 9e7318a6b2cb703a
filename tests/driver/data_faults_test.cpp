// End-to-end rows of data the tool must not read in part or name wrongly: partition files
// with text that is no boundary, boundaries the reader does not use, column files whose rows
// differ in width, name files that do not fit the series, data files without series,
// selectors and key files that mean other than they look, and the lines that name them;
// input files whose open or read fails, at their start or midway.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/driver/tool_process.h"
#include "tests/driver/tool_rows.h"
#include "tests/read_fault.h"
#include "tests/scratch_dir.h"

namespace {

using tool_process::outcome;
using tool_rows::files;
using tool_rows::one_gamma_row;
using tool_rows::second_constant;
using tool_rows::three_series;

// 1200 rows of three columns of the values 1 and 3 from a fixed linear congruential
// sequence; the rows 100 to 1099 (1-based) lack their first value when `gap` is set.
std::string three_columns(bool gap) {
    tool_rows::fixed_draws draws(2024);
    std::string text;
    for (int row = 1; row <= 1200; ++row) {
        for (int column = 0; column < 3; ++column) {
            const bool three = draws.below(2) == 1;
            if (gap && column == 0 && row >= 100 && row < 1100) continue;
            text += three ? "3 " : "1 ";
        }
        text += "\n";
    }
    return text;
}

// A small quick quiet run over d.txt: one repeat, one tolerance, delay 1.
std::vector<std::string> quiet(const std::vector<std::string>& more) {
    return tool_rows::joined({"-f", "d.txt", "-q", "-n", "1", "-e", "0.05", "-d", "1"}, more);
}

const files columns{{"g_config.cfg", "#DATA_DIR\ncolumn\n"}};

const std::string empty_input = " EMPTY INPUT OR SINGLE SYMBOL INPUT \n";

struct fault_row {
    const char* name;
    std::vector<std::string> args;
    files given;  // written before the run; d.txt holds two_series unless given
    int status;
    std::string err;          // text standard error holds, as tool_rows::expect_err takes it
    std::string out;          // pattern of the whole standard output
    std::string absent = "";  // text standard error must not hold; empty: none
};

std::vector<fault_row> rows() {
    files with_columns = columns;
    with_columns.push_back({"d.txt", three_columns(true)});
    return {
        // ---- partition files: a boundary is a whole number, or the run is refused ----
        {"boundary_with_a_comma",
         quiet({"-P", "p.txt", "-k", "0:1", "-y", "1"}),
         {{"p.txt", "2.5,3.5\n2.5\n"}},
         1,
         "vantrel: p.txt:1: boundary '2.5,3.5' is not a number; nothing was run",
         ""},
        {"boundary_that_is_a_word",
         quiet({"-P", "p.txt", "-k", "0:1", "-y", "1"}),
         {{"d.txt", three_series}, {"p.txt", "2.5\nzero\n2.5\n"}},
         1,
         "vantrel: p.txt:2: boundary 'zero' is not a number; nothing was run",
         ""},
        {"boundary_after_an_empty_line",
         quiet({"-P", "p.txt", "-k", "0:1", "-y", "1"}),
         {{"d.txt", three_series}, {"p.txt", "2.5\n\n2.5 3x\n"}},
         1,
         "vantrel: p.txt:3: boundary '3x' is not a number; nothing was run",
         ""},

        // ---- column layout: no value moves to another series ----
        // Rows 100 to 1099 lack their first value: every series ends at row 99.
        {"column_rows_without_their_first_value", quiet({"-p", "2", "-k", "0:1", "-y", "1"}),
         with_columns, 0,
         "vantrel: d.txt:100: 2 fields where the first row has 3; every series is cut here (99 "
         "rows kept)",
         one_gamma_row},
        {"column_row_with_a_value_more",
         quiet({"-p", "2", "-k", "0:1", "-y", "1"}),
         {{"g_config.cfg", "#DATA_DIR\ncolumn\n"},
          {"d.txt", "1 3\n3 1\n1 1\n3 3\n1 3\n3 1 1\n1 3\n"}},
         0,
         "vantrel: d.txt:6: 3 fields where the first row has 2; every series is cut here (5 "
         "rows kept)",
         one_gamma_row},
        {"column_row_with_a_word",
         quiet({"-p", "2", "-k", "0:1", "-y", "1"}),
         {{"g_config.cfg", "#DATA_DIR\ncolumn\n"},
          {"d.txt", "1 3 1\n3 1 3\n1 1 3\n3 3 1\n1 3 3\n3 x 1\n1 3 1\n"}},
         0,
         "vantrel: d.txt:6: value 'x' is not a finite number; every series is cut here "
         "(character 3, 5 rows kept)",
         one_gamma_row},

        // ---- name files that do not fit the series ----
        {"names_for_too_few_series",
         quiet({"-p", "2.5", "-N", "n.txt", "-k", "0:1", "-y", "1"}),
         {{"n.txt", "A\n"}},
         0,
         "vantrel: n.txt: 1 name for 2 series: series 1 has none, so every series is known by "
         "its index",
         one_gamma_row},
        {"names_beyond_the_series",
         quiet({"-p", "2.5", "-N", "n.txt", "-k", "0:1", "-y", "1"}),
         {{"n.txt", "A\nB\nC\nD\n"}},
         0,
         "vantrel: n.txt: 4 names for 2 series: 'C' and 'D' name no series and are unused",
         one_gamma_row},

        // The blank lines that end a names file name no series.
        {"names_file_ending_in_blank_lines",
         quiet({"-p", "2.5", "-N", "n.txt", "-k", "0:1", "-y", "1"}),
         {{"n.txt", "A\nB\n\n \n"}},
         0,
         "",
         one_gamma_row},
        // A file name ends at a NUL byte: model_x_... would stand for both x\0p and x\0q.
        {"names_with_a_nul_byte",
         quiet({"-p", "2.5", "-N", "n.txt", "-m", "-J", "false", "-g", "-1", "-A", "1e9"}),
         {{"d.txt", three_series}, {"n.txt", std::string("x\0p\nx\0q\nz\n", 10)}},
         1,
         "vantrel: n.txt:1: name 'x\\x00p' holds a NUL byte, which no file name can hold; "
         "nothing was run\n",
         ""},

        // ---- nothing to read ----
        {"empty_data_file",
         quiet({"-p", "2.5"}),
         {{"d.txt", ""}},
         1,
         "vantrel: d.txt holds no series: it is empty or blank",
         empty_input},
        {"blank_data_file",
         quiet({"-p", "2.5"}),
         {{"d.txt", "\n \t\n\r\n"}},
         1,
         "vantrel: d.txt holds no series: it is empty or blank",
         empty_input},

        // ---- selector and scalar direction ----
        {"selector_index_with_a_plus_sign",
         quiet({"-p", "2.5", "-k", "+1:0", "-y", "1"}),
         {},
         0,
         "",
         one_gamma_row},
        // With -j only the first two series take part; both lines count them alike.
        {"scalar_direction_with_a_constant_series",
         quiet({"-p", "2.5", "-j"}),
         {{"d.txt", second_constant}},
         1,
         "vantrel: 1 of 2 series kept; series indices in the outputs count the kept series "
         "only\nvantrel: -j: the scalar direction value needs series 0 and 1, but series 1 was "
         "dropped (1 of 2 series kept); nothing was run",
         "",
         "of 3 series"},
        {"scalar_direction_with_a_refused_selection",
         quiet({"-p", "2.5", "-j", "-k", "0:0"}),
         {{"d.txt", three_series}},
         1,
         "which need -S; 2 series kept (indices 0 to 1)",
         "",
         "of 3 series"},

        // ---- boundaries the reader does not use, and none at all ----
        {"symbolic_data_with_common_boundaries",
         quiet({"-T", "symbolic", "-p", "2", "-k", "0:1", "-y", "1"}),
         {},
         0,
         "vantrel: -p 2 is ignored with symbolic data: the symbols are read as they are",
         one_gamma_row},
        {"symbolic_data_with_a_partition_file",
         quiet({"-T", "symbolic", "-P", "p.txt", "-k", "0:1", "-y", "1"}),
         {{"p.txt", "2\n2\n"}},
         0,
         "vantrel: -P p.txt is ignored with symbolic data: the symbols are read as they are",
         one_gamma_row},
        {"symbolic_data_with_a_partition_key",
         quiet({"-T", "symbolic", "-c", "c.cfg", "-k", "0:1", "-y", "1"}),
         {{"c.cfg", "#PARTITION\n2\n"}},
         0,
         "vantrel: PARTITION 2 in c.cfg is ignored with symbolic data: the symbols are read as "
         "they are",
         one_gamma_row},
        {"common_boundaries_beside_a_partition_file",
         quiet({"-p", "0", "-P", "p.txt", "-k", "0:1", "-y", "1"}),
         {{"p.txt", "2.5\n2.5\n"}},
         0,
         "vantrel: -p 0 is ignored: the partition file p.txt (-P) gives each series its "
         "boundaries",
         one_gamma_row},
        {"partition_file_with_lines_beyond_the_series",
         quiet({"-P", "p.txt", "-k", "0:1", "-y", "1"}),
         {{"p.txt", "2.5\n2.5\n2.5\n1 2\n"}},
         0,
         "vantrel: p.txt: 4 lines of boundaries for 2 series: lines 3 to 4 are not used",
         one_gamma_row},
        // Column names above the values shift no series: the row is skipped and named.
        {"column_names_above_the_values",
         quiet({"-p", "2.5", "-k", "0:1", "-y", "1"}),
         {{"g_config.cfg", "#DATA_DIR\ncolumn\n"}, {"d.txt", "a b\n" + three_columns(false)}},
         0,
         "vantrel: d.txt:1: value 'a' is not a finite number: the first row holds no value, so "
         "it is read as column names and skipped",
         one_gamma_row},
        {"partition_key_beside_a_partition_file",
         quiet({"-c", "c.cfg", "-P", "p.txt", "-k", "0:1", "-y", "1"}),
         {{"c.cfg", "#PARTITION\n0\n"}, {"p.txt", "2.5\n2.5\n"}},
         0,
         "vantrel: PARTITION 0 in c.cfg is ignored: the partition file p.txt (-P) gives each "
         "series its boundaries",
         one_gamma_row},
        // The cause comes first; each series is still named as dropped.
        {"continuous_data_without_boundaries",
         quiet({"-y", "1"}),
         {},
         1,
         "vantrel: no partition boundaries (-p, -P or PARTITION): every value reads as symbol "
         "0\nvantrel: series 0 dropped: it holds only the symbol 0\n",
         empty_input},
        {"partition_key_not_ascending",
         quiet({"-c", "c.cfg", "-y", "1"}),
         {{"c.cfg", "#PARTITION\n1 0\n"}},
         1,
         "vantrel: common partition boundaries '1 0' (PARTITION in c.cfg): expected strictly "
         "ascending numbers",
         ""},
        {"common_boundaries_not_ascending_over_the_key",
         quiet({"-c", "c.cfg", "-p", "3", "2", "-y", "1"}),
         {{"c.cfg", "#PARTITION\n1 0\n"}},
         1,
         "vantrel: common partition boundaries '3 2' (-p): expected strictly ascending numbers",
         ""},

        // ---- selectors whose whitespace or groups mean other than they look ----
        {"selector_part_of_a_tab",
         quiet({"-p", "2.5", "-k", "0 1:\t", "-y", "1"}),
         {},
         1,
         "vantrel: selection '0 1:\\t' (-k): the targets part of '0 1:\\t' holds only a tab, "
         "which reads as no series (only blanks make a part empty); 2 series kept (indices 0 "
         "to 1); nothing was run\n",
         ""},
        {"selector_with_a_line_break",
         quiet({"-p", "2.5", "-k", "0:1\n2:0", "-y", "1"}),
         {{"d.txt", three_series}},
         1,
         "vantrel: selection '0:1\\n2:0' (-k): the selection holds a line break; separate "
         "groups with '|'; 3 series kept (indices 0 to 2); nothing was run\n",
         ""},
        // A file with carriage-return line ends is one line.
        {"key_file_with_carriage_return_line_ends",
         quiet({"-p", "2.5", "-K", "k.txt", "-y", "1"}),
         {{"d.txt", three_series}, {"k.txt", "0:1\r2:0\r"}},
         1,
         "vantrel: selection '0:1\\r2:0' (first line of k.txt (-K)): the selection holds a "
         "carriage return; separate groups with '|'",
         ""},
        {"selector_with_a_doubled_bar",
         quiet({"-p", "2.5", "-k", "0:1||2:0", "-y", "1"}),
         {{"d.txt", three_series}},
         0,
         "vantrel: selection '0:1||2:0' (-k): the empty group between '|' and '|' selects "
         "every pair\n",
         "(" + one_gamma_row + "){6}"},
        {"selector_with_a_blank_after_the_bar",
         quiet({"-p", "2.5", "-k", "0:1| ", "-y", "1"}),
         {{"d.txt", three_series}},
         0,
         "vantrel: selection '0:1| ' (-k): the empty group after the last '|' selects every "
         "pair\n",
         "(" + one_gamma_row + "){6}"},
        {"key_file_of_several_lines",
         quiet({"-p", "2.5", "-K", "k.txt", "-y", "1"}),
         {{"d.txt", three_series}, {"k.txt", "0:1\n2:0\n1:2\n\n \n"}},
         0,
         "vantrel: k.txt: lines 2 to 3 are not read: the selector is the first line; join "
         "groups with '|'\n",
         one_gamma_row},
        {"scalar_direction_over_one_series",
         quiet({"-p", "2.5", "-j"}),
         {{"d.txt", "1 3 3 1 3 1 1 3\n"}},
         1,
         "vantrel: -j needs two series; d.txt holds 1; nothing was run\n",
         " not enough data vars\n"},

        // ---- every line on standard error is the tool's ----
        {"mismatch_line_with_the_tool_name",
         quiet({"-T", "symbolic", "-k", "0:1", "-y", "1"}),
         {{"d.txt", "0 1 -3 1\n1 0 1 0\n"}},
         0,
         "\nvantrel: EXCEPTION: aut and pit size mismatch: series 0 to 1 at delay 1\n",
         one_gamma_row},
    };
}

TEST(DataFaultsTest, Rows) {
    const scratch_dir root;
    for (const fault_row& r : rows()) {
        const std::string dir = tool_rows::row_directory(root, r.name, r.given);
        const outcome got = tool_rows::run_row(r.name, dir, r.args, {r.status, r.err});
        if (!r.absent.empty()) {
            EXPECT_EQ(got.err.find(r.absent), std::string::npos) << r.name << "\n" << got.err;
        }
        EXPECT_TRUE(std::regex_match(got.out, std::regex(r.out))) << r.name << "\nstdout:\n"
                                                                  << got.out;
    }
}

// ---- input files whose read fails ----

// A file whose read fails, and where: /proc/self/mem fails at its first byte by itself; any
// other file is failed from byte `after` on by the preloaded read_fault library.
struct read_fault_row {
    const char* name;
    std::vector<std::string> args;
    files given;  // written before the run; d.txt holds two_series unless given
    std::string failing;
    std::size_t after;
    std::string err;  // the whole of standard error
};

// `count` values of 1 and 3 on one line, from a fixed linear congruential sequence.
std::string long_series(std::uint32_t seed, std::size_t count) {
    tool_rows::fixed_draws draws(seed);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += draws.below(2) == 1 ? "3 " : "1 ";
    return text + "\n";
}

std::string refusal(const std::string& what) {
    return "vantrel: cannot read " + what + ": Input/output error; nothing was run\n";
}

std::vector<read_fault_row> read_fault_rows() {
    const std::string mem = "/proc/self/mem";
    // Three series of 500,000 bytes each; the reads fail within the third, past the first
    // mebibyte, where a reader that took the failure for the end analysed a cut file.
    const std::string big =
        long_series(1, 250000) + long_series(2, 250000) + long_series(3, 250000);
    const std::vector<std::string> logged = quiet({"-p", "2.5", "-k", "0:1", "-l", "r.log"});
    return {
        {"configuration_file_unreadable",
         tool_rows::joined(logged, {"-c", mem}),
         {},
         mem,
         0,
         refusal("configuration file '/proc/self/mem' (-c)")},
        {"names_file_unreadable",
         tool_rows::joined(logged, {"-N", mem}),
         {{"d.txt", three_series}},
         mem,
         0,
         refusal("names file '/proc/self/mem' (-N)")},
        {"key_file_unreadable",
         tool_rows::joined(logged, {"-K", mem}),
         {},
         mem,
         0,
         refusal("key file '/proc/self/mem' (-K)")},
        {"partition_file_unreadable",
         tool_rows::joined(logged, {"-P", mem}),
         {},
         mem,
         0,
         refusal("partition file '/proc/self/mem' (-P)")},
        {"data_file_unreadable",
         {"-f", mem, "-p", "2.5", "-q", "-n", "1", "-e", "0.05", "-d", "1", "-l", "r.log"},
         {},
         mem,
         0,
         refusal("data file '/proc/self/mem' (-f)")},
        {"data_file_failing_midway",
         logged,
         {{"d.txt", big}},
         "d.txt",
         1200000,
         refusal("data file 'd.txt' (-f)")},
        {"names_file_failing_midway",
         tool_rows::joined(logged, {"-N", "n.txt"}),
         {{"d.txt", three_series}, {"n.txt", "first\nsecond\nthird\n"}},
         "n.txt",
         8,
         refusal("names file 'n.txt' (-N)")},
        {"partition_file_failing_midway",
         tool_rows::joined(logged, {"-P", "p.txt"}),
         {{"d.txt", three_series}, {"p.txt", "2.5\n2.5\n2.5\n"}},
         "p.txt",
         6,
         refusal("partition file 'p.txt' (-P)")},
        {"key_file_failing_midway",
         tool_rows::joined(logged, {"-K", "k.txt"}),
         {{"k.txt", "0:1|1:0\n"}},
         "k.txt",
         3,
         refusal("key file 'k.txt' (-K)")},
        {"configuration_file_failing_midway",
         tool_rows::joined(logged, {"-c", "c.cfg"}),
         {{"c.cfg", "#NUM_EACH\n1\n#DATA_DIR\ncolumn\n"}},
         "c.cfg",
         12,
         refusal("configuration file 'c.cfg' (-c)")},
        {"built_in_configuration_file_failing_midway",
         logged,
         {{"g_config.cfg", "#NUM_EACH\n1\n#DATA_DIR\ncolumn\n"}},
         "g_config.cfg",
         12,
         refusal("configuration file 'g_config.cfg' (no -c: the built-in name)")},
        {"drawing_style_file_failing_midway",
         tool_rows::joined(logged, {"-c", "c.cfg", "-a"}),
         {{"c.cfg", "#DOT_CFG_X\ns.cfg\n"}, {"s.cfg", "#GRAPH_TYPE\nNO_DOT\n#NODECOLOR\nred\n"}},
         "s.cfg",
         20,
         refusal("drawing style file 's.cfg' (DOT_CFG_X in c.cfg)")},
    };
}

// The entries of a directory, by name.
std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : tool_rows::contents(dir)) names.insert(entry.first);
    return names;
}

// Every failed read refuses the run before it writes anything.
TEST(DataFaultsTest, FailedReadsRefuseTheRun) {
    const scratch_dir root;
    for (const read_fault_row& r : read_fault_rows()) {
        const std::string dir = tool_rows::row_directory(root, r.name, r.given);
        const std::set<std::string> before = entries(dir);
        tool_process::launch how;
        if (r.failing != "/proc/self/mem") how.env = read_fault::environment(r.failing, r.after);
        const outcome got = run_tool(dir, r.args, how);

        EXPECT_EQ(got.status, 1) << r.name << "\nstderr:\n" << got.err;
        EXPECT_EQ(got.err, r.err) << r.name;
        EXPECT_EQ(got.out, "") << r.name;
        EXPECT_EQ(entries(dir), before) << r.name << ": nothing is written";
    }
}

}  // namespace
