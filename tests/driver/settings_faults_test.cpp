// Every word of the command line and every key of the configuration file is used as given,
// refused before the run, or named: the key table's check of a configuration file, and
// end-to-end rows generated from the option table and the key table.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/config_keys.h"
#include "driver/options.h"
#include "tests/driver/tool_process.h"
#include "tests/driver/tool_rows.h"
#include "tests/scratch_dir.h"

namespace {

using tool_process::outcome;
using tool_rows::files;
using tool_rows::two_series;

// ---- the key table's check ----

struct check_case {
    const char* file;                   // content of the configuration file
    std::vector<std::string> refusals;  // texts from "g.cfg:" on, in line order
    std::vector<std::string> notices;
};

// The findings of the run's one read of the configuration file `path`.
std::vector<key_finding> configuration_findings(const std::string& path) {
    driver_settings s;
    s.config_file = path;
    read_configuration_keys(s);
    return s.configuration_found.findings;
}

class KeyCheckTest : public ::testing::Test {
protected:
    // Checks the findings for the case's file, the directory left out of its name.
    void expect(const check_case& c) {
        const std::string path = dir_.write("g.cfg", c.file);
        std::vector<std::string> refusals, notices;
        for (const key_finding& f : configuration_findings(path)) {
            ASSERT_EQ(f.text.rfind(path + ":" + std::to_string(f.line) + ": ", 0), 0u) << f.text;
            (f.refused ? refusals : notices).push_back(f.text.substr(path.size() - 5));
        }
        EXPECT_EQ(refusals, c.refusals) << c.file;
        EXPECT_EQ(notices, c.notices) << c.file;
    }
    scratch_dir dir_;
};

const std::string unsigned_text = "expected an unsigned whole number (0 to 4294967295)";
const std::string int_text = "expected a whole number (-2147483648 to 2147483647)";

TEST_F(KeyCheckTest, ValuesReadWholeAsTheirKind) {
    const check_case cases[] = {
        {"#NUM_EACH\nabc\n", {"g.cfg:2: NUM_EACH 'abc': " + int_text}, {}},
        {"#NUM_EACH\n10x\n", {"g.cfg:2: NUM_EACH '10x': " + int_text}, {}},
        {"#NUM_EACH\n2147483648\n", {"g.cfg:2: NUM_EACH '2147483648': " + int_text}, {}},
        {"#NUM_EACH\n-5\n", {}, {}},  // a whole number; the repeats check refuses it later
        {"#OFFSET_MAX\nten\n", {"g.cfg:2: OFFSET_MAX 'ten': " + unsigned_text}, {}},
        {"#OFFSET_MAX\n1.5\n", {"g.cfg:2: OFFSET_MAX '1.5': " + unsigned_text}, {}},
        // Stream input would wrap these round to 4294967291 and 0.
        {"#DATA_LENGTH\n-5\n", {"g.cfg:2: DATA_LENGTH '-5': " + unsigned_text}, {}},
        {"#DATA_LENGTH\n-0\n", {"g.cfg:2: DATA_LENGTH '-0': " + unsigned_text}, {}},
        {"#DATA_LENGTH\n+4294967295\n", {}, {}},
        {"#DATA_LENGTH\n4294967296\n", {"g.cfg:2: DATA_LENGTH '4294967296': " + unsigned_text}, {}},
        {"#EPS_MIN_\nnan\n", {"g.cfg:2: EPS_MIN_ 'nan': expected a finite number"}, {}},
        {"#EPS_MAX_\ninf\n", {"g.cfg:2: EPS_MAX_ 'inf': expected a finite number"}, {}},
        {"#EPS_STEP_\n1e999\n", {"g.cfg:2: EPS_STEP_ '1e999': expected a finite number"}, {}},
        {"#EPS_STEP_\n1e\n", {"g.cfg:2: EPS_STEP_ '1e': expected a finite number"}, {}},
        {"#EPS_STEP_\n1.5.3\n", {"g.cfg:2: EPS_STEP_ '1.5.3': expected a finite number"}, {}},
        {"#EPS_MIN_\n+1.5e-3\n#EPS_MAX_\n.5\n#EPS_STEP_\n5.\n", {}, {}},
        // Too small for a double: it reads as 0, as the stream reads it.
        {"#EPS_STEP_\n1e-400\n", {}, {}},
        {"#VERBOSE\n2\n", {"g.cfg:2: VERBOSE '2': expected 0 or 1"}, {}},
        {"#USE_GAMMA\ntrue\n", {"g.cfg:2: USE_GAMMA 'true': expected 0 or 1"}, {}},
        {"#PARTITION\n0.5 x 2\n",
         {"g.cfg:2: PARTITION 'x': expected finite numbers on one line"},
         {}},
        {"#OMEGA_VECTOR\n0 1\n2 -1\n",
         {"g.cfg:3: OMEGA_VECTOR '-1': expected rows of symbols, each an unsigned whole number"},
         {}},
    };
    for (const check_case& c : cases) expect(c);
}

// "across" reads one series per line and any other word one series per column: a word that
// is "across" but for its letter case is named, the others mean columns as they say.
TEST_F(KeyCheckTest, LayoutWordInAnotherLetterCaseIsNamed) {
    const std::string columns = "' is not 'across': the data file is read one series per column";
    const check_case cases[] = {
        {"#DATA_DIR\nAcross\n", {}, {"g.cfg:2: DATA_DIR 'Across" + columns}},
        {"#DATA_DIR\nx\n#DATA_DIR\nACROSS\n",
         {},
         {"g.cfg:4: DATA_DIR 'ACROSS" + columns,
          "g.cfg:4: DATA_DIR 'ACROSS' replaces 'x' of line 2"}},
        {"#DATA_DIR\nacross\n", {}, {}},
        {"#DATA_DIR\ncolumns\n", {}, {}},
        {"#DATA_DIR\nacrosss\n", {}, {}},
        {"#DATA_TYPE\nAcross\n", {}, {}},  // refused later as a data type
    };
    for (const check_case& c : cases) expect(c);
}

TEST_F(KeyCheckTest, ValuesMissingOrWithWordsThatWouldNotBeRead) {
    const check_case cases[] = {
        {"#NUM_EACH\n",
         {"g.cfg:1: NUM_EACH has no value line (the file ends after it); " + int_text},
         {}},
        // The reader would take "#OFFSET_MAX" as the value, and 0 from it.
        {"#NUM_EACH\n#OFFSET_MAX\n3\n",
         {"g.cfg:1: NUM_EACH has no value line (line 2 is the key line '#OFFSET_MAX'); " +
          int_text},
         {}},
        // The second key line is the first one's value line, so it is no key line.
        {"#NUM_EACH\n\n% repeats\n#NUM_EACH\n5\n",
         {"g.cfg:1: NUM_EACH has no value line (line 4 is the key line '#NUM_EACH'); " + int_text},
         {}},
        {"#NUM_EACH 5\n#OFFSET_MAX\n3\n",
         {"g.cfg:1: NUM_EACH has no value line (line 2 is the key line '#OFFSET_MAX'); " +
          int_text + "; '5' on the key line is not read: a value goes on the next line"},
         {}},
        {"#NUM_EACH 5\n7\n",
         {"g.cfg:1: NUM_EACH: '5' on the key line is not read: a value goes on the next line"},
         {}},
        {"#NUM_EACH\n5 6\n", {"g.cfg:2: NUM_EACH '5 6': " + int_text + " alone on its line"}, {}},
        {"#LOGFILE\nmy log.txt\n",
         {"g.cfg:2: LOGFILE 'my log.txt': expected one word alone on its line"},
         {}},
        {"#NUM_EACH\n5\n6\n",
         {"g.cfg:3: NUM_EACH: '6' is not read: only the line after the key line is"},
         {}},
        {"#PARTITION\n1 2\n3\n",
         {"g.cfg:3: PARTITION: '3' is not read: only the line after the key line is"},
         {}},
        {"#PARTITION\n#NUM_EACH\n2\n",
         {"g.cfg:1: PARTITION has no value line (line 2 is the key line '#NUM_EACH'); expected "
          "finite numbers on one line"},
         {}},
        {"#OMEGA_VECTOR\n",
         {"g.cfg:1: OMEGA_VECTOR has no value line (the file ends after it); expected rows of "
          "symbols, each an unsigned whole number"},
         {}},
    };
    for (const check_case& c : cases) expect(c);
}

TEST_F(KeyCheckTest, KeysOutsideTheTableAndReplacedValuesAreNamed) {
    const check_case cases[] = {
        {"#NUM_EAHC\n3\n", {}, {"g.cfg:1: key NUM_EAHC is not a configuration key; it is ignored"}},
        {"#num_each\n3\n", {}, {"g.cfg:1: key num_each is not a configuration key; it is ignored"}},
        {"# NUM_EACH\n3\n",
         {},
         {"g.cfg:1: '# NUM_EACH' names no key (the key follows '#' without a blank); it is "
          "ignored"}},
        // Only the value the run uses is checked; the earlier one is named as replaced.
        {"#NUM_EACH\nabc\n#NUM_EACH\n5\n#NUM_EACH\n6\n",
         {},
         {"g.cfg:6: NUM_EACH '6' replaces 'abc' of line 2",
          "g.cfg:6: NUM_EACH '6' replaces '5' of line 4"}},
        {"#PARTITION\n1\n#PARTITION\nx\n",
         {},
         {"g.cfg:3: PARTITION is given again; only the first, on line 1, is read"}},
        {"3\n4 5\n6\n#NUM_EACH\n5\n",
         {},
         {"g.cfg:1: '3' comes before any key line; it is ignored, as are the 2 lines after it"}},
        // A mistake under a key outside the table is named with the key, not refused.
        {"#NUM_EAHC\nabc\n#NUM_EACH\nx\n",
         {"g.cfg:4: NUM_EACH 'x': " + int_text},
         {"g.cfg:1: key NUM_EAHC is not a configuration key; it is ignored"}},
    };
    for (const check_case& c : cases) expect(c);
}

// Files written by hand read as `CONFIG` reads them: a byte-order mark, carriage returns,
// indented key lines, comments and blank lines anywhere, and a last line without a line end.
TEST_F(KeyCheckTest, WellFormedFilesHaveNoFindings) {
    const check_case cases[] = {
        {"\xEF\xBB\xBF#NUM_EACH\r\n3\r\n  #DATA_TYPE\r\n% comment\r\n\r\nsymbolic\r\n", {}, {}},
        {"#PARTITION\n-1 0 2.5e1\n#OMEGA_VECTOR\n0 1\n% between rows\n1 0 4294967295\n#VERBOSE\n1",
         {},
         {}},
        {"#DOT_CFG_X\nexamples/dot.cfg\n#LOGFILE\nr.log\n#MIN_STATE_SIZE\n-2\n#COL_PRINT\n0\n",
         {},
         {}},
        {"", {}, {}},
    };
    for (const check_case& c : cases) expect(c);
    EXPECT_TRUE(configuration_findings(dir_.file("absent.cfg")).empty());
    EXPECT_TRUE(
        configuration_findings(std::string(VANTREL_SOURCE_DIR) + "/examples/demo.cfg").empty());
}

// ---- end-to-end rows ----

// A quick run that writes one gamma row and a log over an earlier one. Options by long
// name, so that a row can leave out the one it tests.
const std::vector<std::pair<std::string, std::vector<std::string>>> base_options{
    {"datafile", {"d.txt"}}, {"partition", {"2.5"}}, {"printstatus", {}},
    {"num", {"1"}},          {"eps", {"0.05"}},      {"key", {"0:1"}},
    {"delay", {"1"}},        {"printgamma", {"1"}},  {"logfile", {"r.log"}}};

std::vector<std::string> base_without(const std::string& left_out = "") {
    std::vector<std::string> args;
    for (const auto& [name, values] : base_options)
        if (name != left_out) {
            args.push_back("--" + name);
            args.insert(args.end(), values.begin(), values.end());
        }
    return args;
}

// The base run without `left_out`, then `more`.
std::vector<std::string> base_plus(const std::string& left_out,
                                   const std::vector<std::string>& more) {
    return tool_rows::joined(base_without(left_out), more);
}

// The start of two_series as columns.
const std::string columns_of_two_series = "1 3\n3 1\n3 3\n1 3\n3 1\n1 3\n1 1\n3 1\n3 3\n3 3\n1 3\n";

struct fault_row {
    std::string name;
    std::vector<std::string> args;
    files given;  // written besides d.txt (two series) and r.log ("earlier")
    int status;
    std::string err;  // text standard error holds, as tool_rows::expect_err takes it
    bool usage;       // a parse error: standard output is its message and the usage
    std::vector<std::string> env = {};  // "NAME=value" entries of the run's environment
    files written = {};  // files the run writes, each with a pattern of its whole contents
};

// A parse error's own message, which standard output shows above the usage.
std::string parse_message(const std::string& err) {
    const std::string prefix = "vantrel: ";
    return err.substr(prefix.size(), err.find("; nothing was run") - prefix.size());
}

void expect_rows(const std::vector<fault_row>& rows) {
    const scratch_dir root;
    for (const fault_row& r : rows) {
        const std::string dir = tool_rows::row_directory(root, r.name, {{"r.log", "earlier\n"}});
        tool_rows::write_files(dir, r.given);
        tool_process::launch how;
        how.env = r.env;
        const outcome got =
            tool_rows::run_row(r.name, dir, r.args, {r.status, r.err, r.written}, how);
        // Refused before the run: no gamma row is written.
        if (r.status == 0) continue;
        if (r.usage)
            EXPECT_EQ(got.out.rfind("\n" + parse_message(r.err) + "\nUsage: ", 0), 0u)
                << r.name << "\nstdout:\n"
                << got.out;
        else
            EXPECT_EQ(got.out, "") << r.name;
    }
}

// A value of the option's type that the base run takes.
std::string valid_value(const std::string& option) { return option == "data_length" ? "20" : "1"; }

// Every option whose value is a number: a word, no value (the option last on the line),
// and a second value each end the parse before anything runs.
TEST(SettingsFaultsTest, NumericOptionsTakeOneNumber) {
    driver_settings settings;
    const po::options_description table = option_table(settings);
    std::vector<fault_row> rows;
    for (const auto& option : table.options()) {
        const po::value_semantic* value = option->semantic().get();
        if (!dynamic_cast<const po::typed_value<double>*>(value) &&
            !dynamic_cast<const po::typed_value<unsigned>*>(value) &&
            !dynamic_cast<const po::typed_value<int>*>(value))
            continue;
        const std::string name = option->long_name();
        const std::string flag = "--" + name;
        rows.push_back(
            {name + "_word",
             base_plus(name, {flag, "abc"}),
             {},
             1,
             "vantrel: the argument ('abc') for option '" + flag + "' is invalid; nothing was run",
             true});
        rows.push_back(
            {name + "_missing",
             base_plus(name, {flag}),
             {},
             1,
             "vantrel: the required argument for option '" + flag + "' is missing; nothing was run",
             true});
        rows.push_back({name + "_second_value",
                        base_plus(name, {flag, valid_value(name), "7"}),
                        {},
                        1,
                        "vantrel: no option takes the word '7'; every value follows its own "
                        "option, as in -f FILE; nothing was run",
                        true});
    }
    expect_rows(rows);
}

// Every key of the table whose value is a number or a flag: a word, no value line at the
// end of the file, a key line where the value line should be, and a second value.
TEST(SettingsFaultsTest, NumericKeysHoldOneNumber) {
    std::vector<fault_row> rows;
    for (const configuration_key& key : configuration_keys()) {
        const std::string name(key.name);
        const bool list = key.kind == key_kind::numbers || key.kind == key_kind::symbol_rows;
        if (key.kind == key_kind::word) continue;
        auto row = [&](const std::string& fault, const std::string& text, const std::string& err) {
            rows.push_back({name + "_" + fault,
                            base_without(),
                            {{"g_config.cfg", text}},
                            1,
                            "vantrel: g_config.cfg:" + err,
                            false});
        };
        row("word", "#" + name + (list ? "\n0 abc\n" : "\nabc\n"),
            "2: " + name + " 'abc': expected");
        row("missing", "% the value is missing\n#" + name + "\n",
            "2: " + name + " has no value line (the file ends after it)");
        row("key_line_as_value", "#" + name + "\n#DATA_DIR\nacross\n",
            "1: " + name + " has no value line (line 2 is the key line '#DATA_DIR')");
        if (!list) row("second_value", "#" + name + "\n1 2\n", "2: " + name + " '1 2': expected");
    }
    expect_rows(rows);
}

TEST(SettingsFaultsTest, WordsKeysAndSettingsAreUsedRefusedOrNamed) {
    const std::vector<std::string> base = base_without();
    expect_rows({
        // Without -f the default data file would run instead of mine.dat.
        {"word_before_the_options",
         {"mine.dat", "-p", "2.5", "-q", "-n", "1", "-e", "0.05", "-k", "0:1", "-d", "1", "-y", "1",
          "-l", "r.log"},
         {{"data1.txt", two_series}, {"mine.dat", two_series}},
         1,
         "vantrel: no option takes the word 'mine.dat'; every value follows its own option, as "
         "in -f FILE; nothing was run",
         true},
        {"misspelt_key",
         base,
         {{"g_config.cfg", "#NUM_EAHC\n3\n"}},
         0,
         "vantrel: g_config.cfg:1: key NUM_EAHC is not a configuration key; it is ignored\n",
         false},
        {"data_length_zero",
         base_plus("", {"-L", "0"}),
         {},
         1,
         "vantrel: data length '0' (-L): expected 1 or more: it is the most values read of each "
         "series; nothing was run",
         false},
        {"data_length_key_zero",
         base,
         {{"g_config.cfg", "#DATA_LENGTH\n0\n"}},
         1,
         "vantrel: data length '0' (DATA_LENGTH in g_config.cfg): expected 1 or more",
         false},
        // In the column layout 0 meant no limit.
        {"data_length_zero_in_columns",
         base_plus("", {"-L", "0"}),
         {{"d.txt", columns_of_two_series}, {"g_config.cfg", "#DATA_DIR\ncolumn\n"}},
         1,
         "vantrel: data length '0' (-L): expected 1 or more",
         false},
        {"key_file_over_key",
         base_plus("", {"-K", "k.txt"}),
         {{"k.txt", "1:0\n"}},
         0,
         "vantrel: the selection '1:0' of k.txt (-K) replaces -k '0:1'\n",
         false},
    });
}

// Every option whose value names a file refuses an empty one as it parses: it names no
// file (before, -N '' meant no names, -K '' the default selection, -Y '' standard output).
TEST(SettingsFaultsTest, FileOptionsTakeNoEmptyName) {
    driver_settings settings;
    const po::options_description table = option_table(settings);
    std::vector<fault_row> rows;
    for (const auto& option : table.options()) {
        if (!names_a_file(*option)) continue;
        const std::string name = option->long_name();
        rows.push_back(
            {name + "_empty",
             base_plus(name, {"--" + name, ""}),
             {},
             1,
             "vantrel: " +
                 option->canonical_display_name(po::command_line_style::allow_dash_for_short) +
                 " '': expected a file name; nothing was run",
             true});
    }
    expect_rows(rows);
}

TEST(SettingsFaultsTest, SettingsTheRunWouldMisreadAreRefusedOrNamed) {
    // The base run without any output.
    const std::vector<std::string> unkept = tool_rows::quiet({"-k", "0:1", "-d", "1"});
    const std::string self_pairs =
        "vantrel: -j with -S: the scalar direction value compares series 0 to 1 with 1 to 0";
    expect_rows({
        // No model could pass a threshold that is not a number; -j would print 0.
        {"gamma_min_nan",
         base_plus("", {"-m", "-g", "nan"}),
         {},
         1,
         "vantrel: minimum gamma 'nan' (-g): expected a number; nothing was run",
         false},
        {"gamma_min_nan_scalar",
         base_plus("key", {"-j", "-g", "nan"}),
         {},
         1,
         "vantrel: minimum gamma 'nan' (-g): expected a number",
         false},
        // A tolerance too small for a double would read as 0, which keeps the sweep.
        {"tolerance_below_the_smallest_double",
         {"-f", "d.txt", "-p", "2.5", "-q", "-n", "1", "-k", "0:1", "-d", "1", "-y", "1", "-e",
          "1e-400"},
         {},
         1,
         "vantrel: the argument ('1e-400') for option '--eps' is invalid; nothing was run",
         true},
        {"ann_max_nan",
         base_plus("", {"-m", "-A", "-nan"}),
         {},
         1,
         "vantrel: maximum annihilation error '-nan' (-A): expected a number; nothing was run",
         false},
        // The one model passes both, and is written with every member.
        {"infinite_thresholds_are_no_bounds",
         base_plus("", {"-m", "-g", "-inf", "-A", "inf"}),
         {},
         0,
         "",
         false,
         {},
         {{"model.json", R"(\{"_0_1_DEL_1\.mod":\{"aut":\[[^{}]*\],"delay":1,"gamma":[^,]+,)"
                         R"("pit":\[[^{}]*\],"src":0,"tgt":1\}\}\n)"}}},
        // The self records would take the cross records' places in completion order.
        {"scalar_direction_with_self_pairs",
         base_plus("key", {"-j", "-S"}),
         {},
         1,
         self_pairs + ", and the records of a series with itself would replace them in the order "
                      "the inferences end; leave out -S; nothing was run",
         false},
        {"scalar_direction_one_way",
         base_plus("key", {"-j", "-k", "1:0"}),
         {},
         0,
         "vantrel: -j with the selection '1:0' (-k): series 0 to 1 is not selected, so its "
         "gammas count as 0\n",
         false},
        {"scalar_direction_one_way_key_file",
         base_plus("key", {"-j", "-K", "k.txt"}),
         {{"k.txt", "0:1\n"}},
         0,
         "vantrel: -j with the selection '0:1' (first line of k.txt (-K)): series 1 to 0 is not "
         "selected, so its gammas count as 0\n",
         false},
        {"layout_word_in_capitals",
         base_without(),
         {{"d.txt", columns_of_two_series}, {"g_config.cfg", "#DATA_DIR\nAcross\n"}},
         0,
         "vantrel: g_config.cfg:2: DATA_DIR 'Across' is not 'across': the data file is read one "
         "series per column\n",
         false},
        {"evaluation_depth_key_over_option",
         base_plus("", {"-b", "30"}),
         {{"g_config.cfg", "#EVALUATION_DEPTH\n3\n"}},
         0,
         "vantrel: EVALUATION_DEPTH 3 in g_config.cfg replaces -b 30\n",
         false},
        // The log holds the records of delays 2 to 5, in turn on the one thread.
        {"delay_replaced_at_both_ends",
         base_plus("delay", {"-d", "3", "-B", "2", "-E", "5"}),
         {},
         0,
         "vantrel: -d 3 is replaced by -B 2 and -E 5: delays 2 to 5 run\n",
         false,
         {},
         {{"r.log", R"(0 1 2 [^\n]*\n0 1 3 [^\n]*\n0 1 4 [^\n]*\n0 1 5 [^\n]*\n)"}}},
        {"delay_replaced_at_the_first_end",
         base_plus("delay", {"-d", "3", "-B", "2"}),
         {},
         0,
         "vantrel: -d 3 is replaced by -B 2: delays 2 to 3 run\n",
         false},
        // The library prints "GSL_RNG_SEED=5" itself; the clock seed replaces it.
        {"seed_variable",
         base_without(),
         {},
         0,
         "vantrel: GSL_RNG_SEED is not used: every generator is reseeded from the clock, so "
         "runs differ\n",
         false,
         {"GSL_RNG_SEED=5"}},
        // The library would abort at the first generator.
        {"unknown_generator_type",
         base_without(),
         {},
         1,
         "vantrel: GSL_RNG_TYPE 'garbage' is not a generator type of the random-number library "
         "(for instance mt19937, ranlxd2 or taus2); nothing was run",
         false,
         {"GSL_RNG_TYPE=garbage"}},
        {"nothing_kept",
         unkept,
         {},
         0,
         "vantrel: no output is asked for (-y 1, -l, -j, -m or -a): the results of this run are "
         "not kept\n",
         false},
        {"model_options_without_model_files",
         tool_rows::quiet({"-k", "0:1", "-d", "1", "-J", "off", "-w", "pre_", "-G", "2", "-g",
                           "0.1", "-A", "0.5"}),
         {},
         0,
         "vantrel: -J false, -G 2, -g 0.1, -A 0.5 and -w pre_ are ignored: neither model files "
         "(-m) nor drawings (-a) are asked for\n",
         false},
        // -j counts the gammas above -g.
        {"model_options_with_scalar_direction",
         base_plus("key", {"-j", "-g", "0.1", "-G", "2"}),
         {},
         0,
         "vantrel: -G 2 is ignored: no model files are asked for (-m)\n",
         false},
        // A value glued to a short option is taken whole.
        {"single_dash_long_option",
         base_plus("logfile", {"-logfile=x.log"}),
         {},
         1,
         "vantrel: -logfile=x.log: write --logfile=x.log; nothing was run",
         true},
        {"equals_after_short_option",
         base_plus("logfile", {"-l=out.log"}),
         {},
         1,
         "vantrel: -l=out.log: write -l out.log or --logfile=out.log; nothing was run",
         true},
        {"equals_after_prefix_option",
         base_plus("", {"-m", "-w=-x"}),
         {},
         1,
         "vantrel: -w=-x: write -w -x or --modelname_prefix=-x; nothing was run",
         true},
    });
}

// The configuration and style files are read once, by the keys' tables: a refused value
// ends as every refusal before the run does, and a value holding a NUL byte, which a file
// name would lose from there on, is refused.
TEST(SettingsFaultsTest, KeyFilesReadOnceRefuseWhatTheyCannotUse) {
    const std::string nul("\0", 1);
    const std::vector<std::string> drawing = tool_rows::joined(base_without(), {"-a"});
    expect_rows({
        {"refusal_ends_as_before_the_run",
         base_without(),
         {{"g_config.cfg", "#NUM_EACH\nabc\n"}},
         1,
         "vantrel: g_config.cfg:2: NUM_EACH 'abc': " + int_text + "; nothing was run\n",
         false},
        {"nul_in_a_file_name",
         base_without("logfile"),
         {{"g_config.cfg", "#PRODUCE_LOG\n1\n#LOGFILE\nr" + nul + "x.log\n"}},
         1,
         "vantrel: g_config.cfg:4: LOGFILE: the value holds a NUL byte, which no file name or "
         "word can hold; nothing was run\n",
         false},
        {"nul_in_a_style_value",
         drawing,
         {{"g_config.cfg", "#DOT_CFG_X\ns.cfg\n"},
          {"s.cfg", "#GRAPH_TYPE\nNO_DOT\n#NODECOLOR\nre" + nul + "d\n"}},
         1,
         "vantrel: s.cfg:4: NODECOLOR: the value holds a NUL byte, which no file name or word "
         "can hold; nothing was run\n",
         false},
    });
}

}  // namespace
