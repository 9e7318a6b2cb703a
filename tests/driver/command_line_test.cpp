// End-to-end rows of the command line: the built tool runs in a fresh directory holding the
// row's files, and its standard output, standard error and exit status are checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/options.h"
#include "tests/driver/tool_process.h"
#include "tests/driver/tool_rows.h"
#include "tests/scratch_dir.h"

namespace {

using tool_process::launch;
using tool_process::outcome;
using tool_process::slurp;
using tool_rows::one_gamma_row;
using tool_rows::quiet;
using tool_rows::two_series;

// The usage listing as the tool prints it, escaped for a regular expression.
std::string usage_pattern() {
    driver_settings settings;
    std::ostringstream usage;
    usage << option_table(settings);
    return tool_rows::literally(usage.str());
}

// two_series as the symbols 0 and 1.
const char* two_symbol_series =
    "0 1 1 0 1 0 0 1 1 1 0 0 1 0 1 1 0 1 0 0\n"
    "1 0 1 1 0 1 0 0 1 1 1 0 0 1 0 1 1 0 1 0\n";

std::string million_values() {
    std::string line;
    for (int i = 0; i < 1000000; ++i) line += i % 3 ? "1 " : "4 ";
    return line + "\n";
}

struct cli_case {
    const char* name;
    std::vector<std::string> args;
    tool_rows::files files;
    std::string out;  // pattern of the whole standard output; {usage} is the usage listing
    std::string err;  // text standard error holds, as tool_rows::expect_err takes it
    int status;
};

const std::string gamma3 = tool_rows::gamma_row(3);
const std::string records = R"(1 0 1 [^\n]*\n0 1 1 [^\n]*\n)";  // ":" over two series, delay 1
const char* data_missing = "cannot open data file 'data1.txt'";
// Named before a run that writes and prints no result.
const char* unkept =
    "vantrel: no output is asked for (-y 1, -l, -j, -m or -a): the results of this run are not "
    "kept";

std::vector<cli_case> cases() {
    const auto d = std::pair<std::string, std::string>("d.txt", two_series);
    return {
        {"no_arguments", {}, {}, R"(Exiting\. Type -h or --help for usage\n)", "", 1},
        {"help", {"-h"}, {}, "{usage}\n", "", 0},
        {"help_wins_over_version", {"-h", "-V"}, {}, "{usage}\n", "", 0},
        {"version", {"-V"}, {}, R"(Vantrel v1\.7[^\n]*\n[^\n]+\n[^\n]+\n)", "", 0},
        // A parse error prints its message and the usage once, and nothing runs.
        {"help_then_unknown_option",
         {"--help", "--bogus"},
         {},
         "\nunrecognised option '--bogus'\n{usage}\n",
         "vantrel: unrecognised option '--bogus'; nothing was run",
         1},
        {"help_then_bad_value",
         {"-h", "--eps", "abc"},
         {},
         R"(\nthe argument \('abc'\) for option '--eps' is invalid\n{usage}\n)",
         "vantrel: the argument ('abc') for option '--eps' is invalid; nothing was run",
         1},
        {"any_option_starts_a_run", {"-q"}, {}, "", data_missing, 1},
        {"word_no_option_takes_runs_nothing",
         {"whatever"},
         {},
         "\nno option takes the word 'whatever'; every value follows its own option, as in -f "
         "FILE\n{usage}\n",
         "vantrel: no option takes the word 'whatever'; every value follows its own option, as in "
         "-f FILE; nothing was run",
         1},
        {"unknown_option_runs_nothing",
         {"--bogus"},
         {{"data1.txt", two_series},
          {"g_config.cfg", "#PARTITION\n2.5\n#OFFSET_MAX\n1\n#NUM_EACH\n1\n#EPS_MIN_\n0.05\n"}},
         "\nunrecognised option '--bogus'\n{usage}\n",
         "; nothing was run",
         1},
        // A missing value fails the parse itself, so -f is not stored either.
        {"verbose_without_value",
         quiet({"--verbose"}),
         {d},
         "\nthe required argument for option '--verbose' is missing\n{usage}\n",
         "vantrel: the required argument for option '--verbose' is missing; nothing was run",
         1},
        {"missing_data_file", {"-f", "none.txt"}, {}, "", "cannot open data file 'none.txt'", 1},
        {"directory_as_data_file", {"-f", "."}, {}, "", "cannot open data file '.'", 1},
        {"missing_partition_file",
         {"-f", "d.txt", "-P", "p.txt"},
         {d},
         "",
         "cannot open partition file 'p.txt'",
         1},
        {"missing_name_file", quiet({"-N", "n.txt"}), {d}, "", "cannot open names file 'n.txt'", 1},
        {"missing_key_file", quiet({"-K", "k.txt"}), {d}, "", "cannot open key file 'k.txt'", 1},
        {"empty_data_file",
         quiet({}),
         {{"d.txt", ""}},
         " EMPTY INPUT OR SINGLE SYMBOL INPUT \n",
         "vantrel: d.txt holds no series: it is empty or blank",
         1},
        {"no_partition_gives_constant_series",
         {"-f", "d.txt", "-q"},
         {d},
         " EMPTY INPUT OR SINGLE SYMBOL INPUT \n",
         "vantrel: series 1 dropped: it holds only the symbol 0",
         1},
        {"text_where_numbers_belong",
         quiet({}),
         {{"d.txt", "a 1 3\nx y\n"}},
         " EMPTY INPUT OR SINGLE SYMBOL INPUT \n",
         "d.txt:1: value 'a' is not a finite number",
         1},
        {"partition_list_too_short",
         {"-f", "d.txt", "-P", "p.txt"},
         {d, {"p.txt", "2.5\n"}},
         "PARTITION VEC TOO SMALL\n",
         "d.txt: 2 series in the data file, 1 line in the partition file; nothing was run",
         1},
        {"scalar_direction_needs_two_series",
         quiet({"-j"}),
         {{"d.txt", "1 3 1\n"}},
         " not enough data vars\n",
         "vantrel: -j needs two series; d.txt holds 1; nothing was run\n",
         1},
        {"scalar_direction_value", quiet({"-j", "-d", "1"}), {d}, R"(-?[0-9][0-9.e+-]*)", "", 0},
        {"record_lines_with_verbose", quiet({"-d", "1", "-v", "1"}), {d}, records, "", 0},
        {"verbose_key", quiet({"-d", "1"}), {d, {"g_config.cfg", "#VERBOSE\n1\n"}}, records, "", 0},
        {"verbose_option_wins_over_key",
         quiet({"-d", "1", "-v", "0"}),
         {d, {"g_config.cfg", "#VERBOSE\n1\n"}},
         "",
         unkept,
         0},
        {"key_file",
         quiet({"-d", "1", "-v", "1", "-K", "k.txt"}),
         {d, {"k.txt", ":\n"}},
         records,
         "",
         0},
        {"key_file_with_carriage_return",
         quiet({"-d", "1", "-v", "1", "-K", "k.txt"}),
         {d, {"k.txt", ":\r\n"}},
         records,
         "",
         0},
        {"empty_key_file_is_refused",
         quiet({"-v", "1", "-y", "1", "-K", "k.txt"}),
         {d, {"k.txt", ""}},
         "",
         "vantrel: selection '' (first line of k.txt (-K)): it is empty, so it selects no pair; "
         "2 series kept (indices 0 to 1); nothing was run",
         1},
        {"gamma_row_per_pair_and_delay",
         quiet({"-k", "0:1", "-y", "1", "-B", "1", "-E", "3"}),
         {d},
         gamma3,
         "",
         0},
        {"delay_then_delay_end",
         quiet({"-k", "0:1", "-y", "1", "--delay", "3", "--delay-end", "5"}),
         {d},
         gamma3,
         "vantrel: -d 3 is replaced by -E 5: delays 3 to 5 run",
         0},
        {"delay_alone", quiet({"-k", "0:1", "-y", "1", "--delay", "4"}), {d}, one_gamma_row, "", 0},
        {"delay_beg_over_offset_keys",
         quiet({"-k", "0:1", "-y", "1", "-B", "4"}),
         {d, {"g_config.cfg", "#OFFSET_MIN\n2\n#OFFSET_MAX\n6\n"}},
         gamma3,
         "",
         0},
        {"delay_range_reversed_is_refused",
         quiet({"-k", "0:1", "-y", "1", "-B", "3", "-E", "1"}),
         {d},
         "",
         "vantrel: delay range 3 (-B) to 1 (-E): the first delay is past the last, so no delay "
         "would run; nothing was run",
         1},
        // The key DATA_TYPE wins: continuous data without boundaries is constant.
        {"data_type_key_wins",
         {"-f", "d.txt", "-q", "-T", "symbolic"},
         {d, {"g_config.cfg", "#DATA_TYPE\ncontinuous\n"}},
         " EMPTY INPUT OR SINGLE SYMBOL INPUT \n",
         "vantrel: series 0 dropped: it holds only the symbol 0",
         1},
        {"symbolic_data",
         {"-f", "d.txt", "-q", "-n", "1", "-e", "0.05", "-T", "symbolic", "-k", "0:1", "-y", "1",
          "-d", "1"},
         {d},
         one_gamma_row,
         "vantrel: series 1: symbols 1 3 read as 0 1",
         0},
        {"negative_symbol_ends_its_line",
         {"-f", "d.txt", "-T", "symbolic", "-q", "-n", "1", "-e", "0.05", "-k", "0:1", "-d", "1"},
         {{"d.txt", "0 1 -3 1\n1 0 1 0\n"}},
         "",
         "d.txt:1: symbolic value '-3'",
         0},
        {"huge_symbol_ends_its_line",
         {"-f", "d.txt", "-T", "symbolic", "-q", "-n", "1", "-e", "0.05", "-k", "0:1", "-d", "1"},
         {{"d.txt", "0 1 0\n1 0 99999999999 0\n"}},
         "",
         "d.txt:2: symbolic value '99999999999'",
         0},
        // The largest symbol is read by its rank, so it costs no more than a small one.
        {"largest_symbol_is_read_by_its_rank",
         {"-f", "d.txt", "-T", "symbolic", "-q", "-n", "1", "-e", "0.05", "-k", "0:1", "-d", "1"},
         {{"d.txt", "0 1 4294967295 1\n1 0 1 0\n"}},
         "",
         "vantrel: series 0: symbols 0 1 4294967295 read as 0 1 2",
         0},
        {"negative_partition_values",
         {"-f", "d.txt", "-q", "-n", "1", "-e", "0.05", "--partition", "-1", "0", "1.5", "-k",
          "0:1", "-y", "1", "-d", "1"},
         {{"d.txt", "-2 0.5 -2 1 2 -0.5\n2 -2 0.5 -0.5 -2 1\n"}},
         one_gamma_row,
         "",
         0},
        // The number rule takes the negative value, which is then refused.
        {"negative_tolerance",
         {"-f", "d.txt", "-p", "2.5", "-q", "-n", "1", "--eps", "-1", "-k", "0:1", "-y", "1", "-d",
          "1"},
         {d},
         "",
         "vantrel: tolerance '-1' (-e): expected a finite number of 0 or more; nothing was run",
         1},
        // The line is read whole; the one series then has no pair to run.
        {"line_of_a_million_values",
         quiet({"-k", ""}),
         {{"d.txt", million_values()}},
         "",
         "it is empty, so it selects no pair; 1 series kept (index 0)",
         1},
        {"data_length_limits_the_read",
         quiet({"-L", "1"}),
         {{"d.txt", "1 3 3\n3 1 1\n"}},
         " EMPTY INPUT OR SINGLE SYMBOL INPUT \n",
         "vantrel: series 1 dropped: it holds only the symbol 1",
         1},
    };
}

class CommandLineTest : public ::testing::Test {
protected:
    scratch_dir root_;
};

// Runs each row in its own directory under `root` and checks its outcome.
void expect_rows(const std::string& root, const std::vector<cli_case>& rows) {
    const std::string usage = usage_pattern();
    for (const cli_case& c : rows) {
        const std::string dir = root + "/" + c.name;
        std::filesystem::create_directory(dir);
        tool_rows::write_files(dir, c.files);
        const outcome got = tool_rows::run_row(c.name, dir, c.args, {c.status, c.err});
        std::string out = c.out;
        for (std::size_t at; (at = out.find("{usage}")) != std::string::npos;)
            out.replace(at, 7, usage);
        EXPECT_TRUE(std::regex_match(got.out, std::regex(out))) << c.name << "\nstdout:\n"
                                                                << got.out;
    }
}

TEST_F(CommandLineTest, Rows) { expect_rows(root_.path(), cases()); }

// ---- symbol codes, partitions and dropped series ----

// The demo file's three series quantised at 0 and written as symbols: `low` below 0,
// `high` from 0 on.
std::string demo_symbols(unsigned low, unsigned high) {
    std::ifstream in(std::string(VANTREL_SOURCE_DIR) + "/examples/coupled.dat");
    std::string text;
    for (std::string line; std::getline(in, line);) {
        std::istringstream values(line);
        for (double x; values >> x;) text += std::to_string(x < 0 ? low : high) + " ";
        text += "\n";
    }
    return text;
}

const std::string demo_file = std::string(VANTREL_SOURCE_DIR) + "/examples/coupled.dat";

// One quick inference of the demo's coupling, series 0 on series 1 two steps later. Three
// repeats: with one, about one run in 500 (over clock seeds) selected no coupling, gamma 0;
// with three, none in 1000.
std::vector<std::string> demo_pair(std::vector<std::string> more) {
    std::vector<std::string> args{"-k", "0:1", "-d", "2", "-y", "1", "-q", "-n", "3"};
    args.insert(args.begin(), more.begin(), more.end());
    return args;
}

// The coupling is found whatever codes the symbols have: each series is read by the ranks
// of its symbols, and the re-coding is named.
TEST_F(CommandLineTest, StrongCouplingWithAnySymbolCodes) {
    struct code_case {
        const char* name;
        std::vector<std::string> args;
        std::string data;  // written to d.txt when not empty
        std::string err;   // the whole of standard error; empty: it stays empty
    };
    const std::vector<std::string> symbolic{"-f", "d.txt", "-T", "symbolic"};
    auto mapping = [](const char* codes) {
        std::string lines;
        for (const char* series : {"0", "1", "2"})
            lines +=
                "vantrel: series " + std::string(series) + ": symbols " + codes + " read as 0 1\n";
        return lines;
    };
    const std::vector<code_case> rows{
        {"codes_0_1", demo_pair(symbolic), demo_symbols(0, 1), ""},
        {"codes_1_2", demo_pair(symbolic), demo_symbols(1, 2), mapping("1 2")},
        {"codes_0_2", demo_pair(symbolic), demo_symbols(0, 2), mapping("0 2")},
        {"codes_5_7", demo_pair(symbolic), demo_symbols(5, 7), mapping("5 7")},
        // Nothing lies below −100, so the bins in use are 1 and 2.
        {"empty_bin_partition", demo_pair({"-f", demo_file, "-p", "-100", "0"}), "",
         mapping("1 2")},
    };
    for (const code_case& c : rows) {
        const std::string dir = root_.file(c.name);
        std::filesystem::create_directory(dir);
        if (!c.data.empty()) std::ofstream(dir + "/d.txt") << c.data;
        const outcome got = tool_rows::run_row(c.name, dir, c.args, {0, c.err});
        EXPECT_EQ(got.err, c.err) << c.name;
        // Over about 170 runs of these rows the gamma ranged from 0.44 to 0.57 (mostly
        // 0.537); codes the run cannot read give exactly 0.
        std::istringstream row(got.out);
        double gamma = 0;
        EXPECT_TRUE(row >> gamma) << c.name << "\n" << got.out;
        EXPECT_GT(gamma, 0.3) << c.name;
    }
}

// One line of `count` distinct symbols, spread far apart.
std::string many_symbols(unsigned count) {
    std::string line;
    for (unsigned v = 0; v < count; ++v) line += std::to_string(1000u * v) + " ";
    return line + "\n";
}

TEST_F(CommandLineTest, PartitionsDerivativesAndDroppedSeries) {
    const auto d = std::pair<std::string, std::string>("d.txt", two_series);
    const std::string ascending = "': expected strictly ascending numbers";
    expect_rows(
        root_.path(),
        {
            {"common_boundaries_repeated",
             {"-f", "d.txt", "-q", "-p", "0", "0"},
             {d},
             "",
             "vantrel: common partition boundaries '0 0' (-p): expected strictly ascending "
             "numbers; nothing was run",
             1},
            {"common_boundaries_descending",
             {"-f", "d.txt", "-q", "-p", "3", "2"},
             {d},
             "",
             "vantrel: common partition boundaries '3 2' (-p): expected strictly ascending "
             "numbers",
             1},
            {"partition_file_line_descending",
             quiet({"-P", "p.txt"}),
             {d, {"p.txt", "2.5\n3 2.5 4\n"}},
             "",
             "vantrel: p.txt:2: boundaries of series 1 '3 2.5 4" + ascending + "; nothing was run",
             1},
            // Boundaries that the symbolic reader does not use are not checked.
            {"symbolic_data_ignores_boundaries",
             quiet({"-P", "p.txt", "-T", "symbolic", "-k", "0:1", "-d", "1"}),
             {{"d.txt", two_symbol_series}, {"p.txt", "3 2\n"}},
             "",
             unkept,
             0},
            {"derivative_with_partition_file",
             quiet({"-P", "p.txt", "-u", "true", "-k", "0:1", "-d", "1"}),
             {d, {"p.txt", "2.5\n2.5\n"}},
             "",
             "vantrel: -u true is ignored with a partition file (-P): the values are quantised "
             "as read, without first differences\n",
             0},
            {"derivative_with_symbolic_data",
             quiet({"-T", "symbolic", "-u", "true", "-k", "0:1", "-d", "1"}),
             {{"d.txt", two_symbol_series}},
             "",
             "vantrel: -u true is ignored with symbolic data: the symbols are read as they are, "
             "without first differences\n",
             0},
            {"derivative_with_common_partition",
             quiet({"-u", "true", "-k", "0:1", "-d", "1"}),
             {{"d.txt", std::regex_replace(two_series, std::regex("3"), "4")}},
             "",
             unkept,
             0},
            {"alphabet_beyond_memory",
             quiet({"-T", "symbolic", "-k", ""}),
             {{"d.txt", "0 1\n" + many_symbols(4097)}},
             "",
             "vantrel: d.txt: series 1 holds 4097 distinct symbols, more than the 4096 a run "
             "can hold in memory; nothing was run\n",
             1},
            {"dropped_series_named_by_file_position",
             quiet({"-N", "n.txt", "-k", "1:0", "-d", "1", "-v", "1"}),
             {{"d.txt", std::string("4 4 4 4\n") + two_series}, {"n.txt", "flat\nx\ny\n"}},
             R"(1 0 1 [^\n]*\n)",
             "vantrel: series 0 (flat) dropped: it holds only the symbol 1\n"
             "vantrel: 2 of 3 series kept; series indices in the outputs count the kept "
             "series only\n",
             0},
        });
}

}  // namespace
