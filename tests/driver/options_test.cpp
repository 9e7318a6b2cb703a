// Tests of the driver's settings: the numeric token rule, parse errors, and the precedence
// between built-in values, bound options, configuration keys and late options.
#include "driver/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test gets its own temporary directory holding the configuration file path g.cfg. run()
// rebuilds every setting from scratch, so one test can call it several times and each call sees
// only its own arguments and the file as it is then.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // VANTREL_TEST_TMP chooses the parent directory, and /tmp is used when it is unset;
        // mkdtemp creates the directory, and the ASSERT stops the test if that fails.
        const char* base = std::getenv("VANTREL_TEST_TMP");
        std::string pattern = std::string(base ? base : "/tmp") + "/options_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // mkdtemp rewrote the trailing Xs of the pattern in place, so the pattern now names the
        // directory it created.
        dir_ = pattern;
        // The file exists only once config() writes it; until then -c names an absent file, and
        // the built-in values hold, as BuiltInValuesWithoutConfigurationFile relies on.
        config_ = dir_ + "/g.cfg";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes the configuration file that `run` passes with -c.
    void config(const std::string& text) { std::ofstream(config_) << text; }

    // Parses the arguments (after the program name, with -c naming the test's configuration
    // file) and applies the file and the late options, as main does, from fresh settings.
    bool run(std::vector<std::string> args) {
        // Both are reset so that values stored by an earlier run() in the same test cannot carry
        // over into this parse.
        s = driver_settings();
        vm = po::variables_map();
        // argv[0] is the program name, as main receives it, and -c comes first so every test reads
        // the fixture's file.
        args.insert(args.begin(), {"vantrel", "-c", config_});
        // The pointers refer into `args`, which outlives the parse because it is this function's
        // parameter.
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        // The table is built from the freshly reset `s`, so options that write into `s` write into
        // this run's settings.
        const po::options_description table = option_table(s);
        ::testing::internal::CaptureStdout();
        // Parse errors and the usage text go to standard output; the capture keeps them in
        // `printed` for the message tests.
        const bool ok = parse_command_line(static_cast<int>(argv.size()), argv.data(), table, vm);
        printed = ::testing::internal::GetCapturedStdout();
        // configure runs even when the parse failed, so the tests can check what was stored before
        // the failure and what counts as absent.
        configure(vm, s);
        return ok;
    }
    // The inference parameters are derived from both the parsed options and the settings, so
    // options and keys reach them together.
    gParam params() const { return inference_parameters(vm, s); }

    std::string dir_, config_, printed;
    driver_settings s;
    po::variables_map vm;
};

// Only the leading run of whole numbers is taken, nan and the infinities included; "1e" is no
// number, so it ends the run and it and "7" stay in `tokens`.
TEST(IgnoreNumbersTest, TakesLeadingNumbersOnly) {
    std::vector<std::string> tokens{"-1", "0", "+2.5e3", "nan", "INF", "-Infinity", "1e", "7"};
    const std::vector<po::option> values = ignore_numbers(tokens);
    ASSERT_EQ(values.size(), 6u);
    // Each number taken becomes a positional value: it has no option name, its position is its
    // index, and its value is its token unchanged.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(values[i].string_key.empty());
        EXPECT_EQ(values[i].position_key, i);
        EXPECT_EQ(values[i].value, values[i].original_tokens);
    }
    EXPECT_THAT(values[0].value, ElementsAre("-1"));
    EXPECT_THAT(tokens, ElementsAre("1e", "7"));  // "1e" ends the run and stays
}

// Option names, a trailing sign, an exponent without digits, surrounding blanks and the empty
// token are not whole numbers, so nothing is taken and the token stays.
TEST(IgnoreNumbersTest, RejectsTokensThatAreNotWholeNumbers) {
    for (const char* token : {"--eps", "-e", "1-", "2+", "3E", " 1", "1 ", "x1", ""}) {
        std::vector<std::string> tokens{token};
        EXPECT_TRUE(ignore_numbers(tokens).empty()) << '"' << token << '"';
        EXPECT_EQ(tokens.size(), 1u);
    }
}

// No file is written, so -c names a file that does not exist and only the built-in values apply.
TEST_F(OptionsTest, BuiltInValuesWithoutConfigurationFile) {
    ASSERT_TRUE(run({}));
    EXPECT_EQ(s.data_file, "data1.txt");
    EXPECT_EQ(s.data_type, "continuous");
    EXPECT_EQ(s.data_length, 100000000u);
    EXPECT_EQ(s.data_dir, "across");
    EXPECT_TRUE(s.partition.empty());
    EXPECT_EQ(s.selector, ":");
    EXPECT_EQ(s.run.first_delay, 1u);
    EXPECT_EQ(s.run.last_delay, 10u);
    EXPECT_TRUE(s.run.progress_bar);
    EXPECT_TRUE(s.run.json_models);
    EXPECT_EQ(s.run.log_file, "result.log");
    EXPECT_EQ(s.run.dot_cfg_x, "dot.cfg");
    EXPECT_EQ(s.run.ann_max, 0.1);
    EXPECT_EQ(s.tolerance, -1.0);
    const gParam p = params();
    EXPECT_EQ(p.NUM_EACH, 25);  // the driver's repeats, not the parameter record's own 1
    EXPECT_EQ(p.EVALUATION_DEPTH, 5u);
    EXPECT_EQ(p.EPS_MIN_, 0.001);
    EXPECT_EQ(p.EPS_MAX_, 0.05);
}

// A leading minus after --partition or --eps is read as a value, not as an option; an --eps of -1
// equals the built-in tolerance.
TEST_F(OptionsTest, NegativeNumbersAreOptionValues) {
    ASSERT_TRUE(run({"--partition", "-1", "0", "1", "--eps", "-1"}));
    EXPECT_THAT(s.partition, ElementsAre(-1.0, 0.0, 1.0));
    EXPECT_EQ(s.tolerance, -1.0);
    ASSERT_TRUE(run({"-p", "-2.5", "-e", "-0.5"}));
}

// A repeated -p appends to the values already given: 1 2, then 3.
TEST_F(OptionsTest, RepeatedPartitionOptionsAddUp) {
    ASSERT_TRUE(run({"-p", "1", "2", "-p", "3"}));
    EXPECT_THAT(s.partition, ElementsAre(1.0, 2.0, 3.0));
}

// The key gives the partition when no -p is given; a -p replaces the key's values outright rather
// than adding to them.
TEST_F(OptionsTest, PartitionOptionReplacesTheKey) {
    config("#PARTITION\n0.5 1.5 2.5\n");
    ASSERT_TRUE(run({}));
    EXPECT_THAT(s.partition, ElementsAre(0.5, 1.5, 2.5));
    ASSERT_TRUE(run({"-p", "9"}));
    EXPECT_THAT(s.partition, ElementsAre(9.0));
}

// For these two keys the file's value beats the command line's.
TEST_F(OptionsTest, DataTypeAndLengthKeysWinOverTheirOptions) {
    config("#DATA_TYPE\ncontinuous\n#DATA_LENGTH\n40\n");
    ASSERT_TRUE(run({"-T", "symbolic", "-L", "7"}));
    EXPECT_EQ(s.data_type, "continuous");
    EXPECT_EQ(s.data_length, 40u);
}

// Without keys in the file, each bound option keeps its own value; "yes", "on" and "FALSE" are
// accepted as booleans.
TEST_F(OptionsTest, BoundOptionsHoldWithoutTheirKeys) {
    ASSERT_TRUE(run({"-T", "symbolic", "-L", "7", "-y", "yes", "-Y", "g.txt", "-A", "0.3", "-u",
                     "on", "-J", "FALSE", "-b", "3"}));
    EXPECT_EQ(s.data_type, "symbolic");
    EXPECT_EQ(s.data_length, 7u);
    EXPECT_TRUE(s.run.print_gamma);
    EXPECT_EQ(s.run.gamma_file, "g.txt");
    EXPECT_EQ(s.run.ann_max, 0.3);
    EXPECT_TRUE(s.use_derivative);
    EXPECT_FALSE(s.run.json_models);
    EXPECT_EQ(params().EVALUATION_DEPTH, 3u);
}

// The key wins here too: the file's 2 beats -b 9.
TEST_F(OptionsTest, EvaluationDepthKeyWinsOverTheOption) {
    config("#EVALUATION_DEPTH\n2\n");
    ASSERT_TRUE(run({"-b", "9"}));
    EXPECT_EQ(params().EVALUATION_DEPTH, 2u);
}

// The one read of the file by the key table gives the inference parameters what the
// library's reader of the same file gives them, and names none of the keys it read.
TEST_F(OptionsTest, KeyTableReadsWhatTheLibraryReads) {
    // EPS_MIN_ appears twice, so the last value, 0.03, must win in both readers, and the repeat
    // must produce one finding.
    config(
        "#EPS_MIN_\n0.02\n#EPS_MAX_\n0.3\n#EPS_STEP_\n0.01\n#ANN_TEST_LEN_\n500\n#COL_PRINT\n0\n"
        "#EVALUATION_DEPTH\n7\n#SYN_PREF_LENGTH_\n6\n#LOOP_COUNT_SYNC_SEARCH_\n3\n"
        "#MIN_DEV_SYNC_SEARCH_\n0.002\n#EXTREMELY_SHORT_\n0\n#NUM_EACH\n4\n#MIN_STATE_SIZE\n2\n"
        "#USE_GAMMA\n0\n#EPS_MIN_\n0.03\n");
    ASSERT_TRUE(run({"-b", "9"}));
    // The library reader gets 9, the same value that -b 9 passes, so both readers start from the
    // same argument.
    const gParam library(config_, 9);
    const gParam& read = s.parameters;
    EXPECT_EQ(read.EPS_MIN_, library.EPS_MIN_);
    EXPECT_EQ(read.EPS_MAX_, library.EPS_MAX_);
    EXPECT_EQ(read.EPS_STEP_, library.EPS_STEP_);
    EXPECT_EQ(read.ANN_TEST_LEN_, library.ANN_TEST_LEN_);
    EXPECT_EQ(read.COL_PRINT, library.COL_PRINT);
    EXPECT_EQ(read.EVALUATION_DEPTH, library.EVALUATION_DEPTH);
    EXPECT_EQ(read.SYN_PREF_LENGTH_, library.SYN_PREF_LENGTH_);
    EXPECT_EQ(read.LOOP_COUNT_SYNC_SEARCH_, library.LOOP_COUNT_SYNC_SEARCH_);
    EXPECT_EQ(read.MIN_DEV_SYNC_SEARCH_, library.MIN_DEV_SYNC_SEARCH_);
    EXPECT_EQ(read.EXTREMELY_SHORT_, library.EXTREMELY_SHORT_);
    EXPECT_EQ(read.NUM_EACH, library.NUM_EACH);
    EXPECT_EQ(read.MIN_STATE_SIZE, library.MIN_STATE_SIZE);
    EXPECT_EQ(read.USE_GAMMA, library.USE_GAMMA);
    EXPECT_EQ(read.EPS_MIN_, 0.03);  // the last value of a key given twice
    // The only finding is the repeated key; none of the keys read is reported as unknown.
    ASSERT_EQ(s.configuration_found.findings.size(), 1u);
    EXPECT_THAT(s.configuration_found.findings[0].text,
                HasSubstr("EPS_MIN_ '0.03' replaces '0.02'"));
}

// The file sets delays 2 to 6. --delay alone sets both ends, as in the row (4, 4). -B and -E each
// replace only their own end, as in (4, 6) and (2, 3). -q leaves the file's range in place.
TEST_F(OptionsTest, DelayOptions) {
    struct row {
        std::vector<std::string> args;
        unsigned first, last;
    };
    config("#OFFSET_MIN\n2\n#OFFSET_MAX\n6\n");
    const row rows[] = {
        {{"-q"}, 2, 6},
        {{"--delay", "3", "--delay-end", "5"}, 3, 5},
        {{"--delay", "4"}, 4, 4},
        {{"-B", "4"}, 4, 6},
        {{"-E", "3"}, 2, 3},
        {{"-B", "1", "-d", "7"}, 1, 7},  // delay-beg wins over delay, whatever the order
    };
    // The first argument labels a failing row.
    for (const row& r : rows) {
        ASSERT_TRUE(run(r.args));
        EXPECT_EQ(s.run.first_delay, r.first) << r.args[0];
        EXPECT_EQ(s.run.last_delay, r.last) << r.args[0];
    }
}

// An --eps of 0 leaves the file's sweep from 0.01 to 0.2; a positive 0.05 sets both ends of the
// sweep to 0.05.
TEST_F(OptionsTest, ToleranceReplacesTheSweepOnlyWhenPositive) {
    config("#EPS_MIN_\n0.01\n#EPS_MAX_\n0.2\n");
    ASSERT_TRUE(run({"--eps", "0"}));
    EXPECT_EQ(params().EPS_MIN_, 0.01);
    EXPECT_EQ(params().EPS_MAX_, 0.2);
    ASSERT_TRUE(run({"--eps", "0.05"}));
    EXPECT_EQ(params().EPS_MIN_, 0.05);
    EXPECT_EQ(params().EPS_MAX_, 0.05);
}

// --num beats the NUM_EACH key, which in turn beats the driver's built-in 25.
TEST_F(OptionsTest, RepeatsComeFromNumThenTheDriverKey) {
    config("#NUM_EACH\n3\n");
    ASSERT_TRUE(run({}));
    EXPECT_EQ(params().NUM_EACH, 3);
    ASSERT_TRUE(run({"--num", "7"}));
    EXPECT_EQ(params().NUM_EACH, 7);
}

// Either source can switch these on: the file alone switches them on, and with an empty file -m
// and -a alone switch them on too.
TEST_F(OptionsTest, SwitchesCannotTurnOffWhatTheFileTurnedOn) {
    config("#PRODUCE_MODEL_FILES\n1\n#PRODUCE_GRAPH\n1\n");
    ASSERT_TRUE(run({}));
    EXPECT_TRUE(s.run.produce_models);
    EXPECT_TRUE(s.run.produce_graph);
    config("");
    ASSERT_TRUE(run({"-m", "-a"}));
    EXPECT_TRUE(s.run.produce_models);
    EXPECT_TRUE(s.run.produce_graph);
}

// -v 0 beats VERBOSE 1, while CONCURRENT_PRINT still comes from the file.
TEST_F(OptionsTest, VerboseOptionWinsOverTheKey) {
    config("#VERBOSE\n1\n#CONCURRENT_PRINT\n1\n");
    ASSERT_TRUE(run({"-v", "0"}));
    EXPECT_FALSE(s.run.verbose);
    EXPECT_TRUE(s.run.concurrent_print);
}

// With PRODUCE_LOG 0 the log stays off but the LOGFILE name is kept; -l both replaces the name and
// switches the log on.
TEST_F(OptionsTest, LogfileOptionWinsAndSwitchesTheLogOn) {
    config("#PRODUCE_LOG\n0\n#LOGFILE\nfrom_file.log\n");
    ASSERT_TRUE(run({}));
    EXPECT_FALSE(s.run.produce_log);
    EXPECT_EQ(s.run.log_file, "from_file.log");
    ASSERT_TRUE(run({"-l", "mine.log"}));
    EXPECT_TRUE(s.run.produce_log);
    EXPECT_EQ(s.run.log_file, "mine.log");
}

// These options are applied after the file is read: -j sets scalar_dir, -q switches the progress
// bar off, -S sets include_self, and -G sets max_model_files.
TEST_F(OptionsTest, LateOptionsSetTheirSettings) {
    config("#DATA_DIR\ncolumn\n#DOT_CFG_X\nstyle.cfg\n");
    ASSERT_TRUE(run({"-f", "d.txt", "-N", "n.txt", "-k", "0:1", "-K", "k.txt", "-j", "-q", "-S",
                     "-g", "0.4", "-G", "3", "-w", "out/m"}));
    EXPECT_EQ(s.data_dir, "column");
    EXPECT_EQ(s.run.dot_cfg_x, "style.cfg");
    EXPECT_EQ(s.data_file, "d.txt");
    EXPECT_EQ(s.name_file, "n.txt");
    EXPECT_EQ(s.selector, "0:1");
    EXPECT_EQ(s.key_file, "k.txt");
    EXPECT_TRUE(s.run.scalar_dir);
    EXPECT_FALSE(s.run.progress_bar);
    EXPECT_TRUE(s.include_self);
    EXPECT_EQ(s.run.gamma_min, 0.4);
    EXPECT_EQ(s.run.max_model_files, 3);
    EXPECT_EQ(s.run.model_prefix, "out/m");
}

// The parse error's message and usage are printed; nothing was stored, so help is unseen.
TEST_F(OptionsTest, UnknownOptionStoresNothing) {
    // The unknown --bogus fails the whole parse, so --help is never stored and help is not shown.
    EXPECT_FALSE(run({"--help", "--bogus"}));
    EXPECT_FALSE(given(vm, "help"));
    EXPECT_THAT(printed, StartsWith("\nunrecognised option '--bogus'\nUsage: "));
    EXPECT_THAT(printed, HasSubstr("  -S [ --include-self ]"));
}

// -d 3 is stored before --eps fails, so both delays are 3. -B 2 comes after the failure and is
// never stored. -T is stored but not notified, so data_type keeps its built-in value.
TEST_F(OptionsTest, ConversionFailureKeepsWhatWasStoredBefore) {
    EXPECT_FALSE(run({"-d", "3", "-T", "symbolic", "--eps", "abc", "-B", "2"}));
    EXPECT_THAT(printed, HasSubstr("the argument ('abc') for option '--eps' is invalid"));
    EXPECT_EQ(s.run.first_delay, 3u);  // stored before the failure
    EXPECT_EQ(s.run.last_delay, 3u);
    EXPECT_EQ(s.tolerance, -1.0);          // the failed option counts as absent
    EXPECT_EQ(s.data_type, "continuous");  // bound options are not notified
}

// The rows cover a missing boolean value, a word that is not a boolean, a repeated single-valued
// option, a value given to a switch, a non-number and a missing file name. Every error message
// starts with a blank line.
TEST_F(OptionsTest, MalformedCommandLines) {
    const std::vector<std::vector<std::string>> lines{
        {"--verbose"}, {"-v", "maybe"}, {"--delay", "1", "--delay", "2"},
        {"--graph=1"}, {"-n", "x"},     {"--datafile"}};
    for (const auto& args : lines) {
        EXPECT_FALSE(run(args)) << args[0];
        EXPECT_THAT(printed, StartsWith("\n")) << args[0];
    }
}

// A word no option takes would be dropped: a data file without -f, a second value.
TEST_F(OptionsTest, WordsThatNoOptionTakesAreParseErrors) {
    // The expected text is "word" followed by the suffix, so one stray word yields "word 'x'" and
    // two yield "words 'b' and 'c'". After "--" even "-f" counts as a stray word.
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows{
        {{"mine.dat", "-p", "0"}, " 'mine.dat'"},
        {{"-e", "0.1", "0.2"}, " '0.2'"},
        {{"-d", "3", "4"}, " '4'"},
        {{"-p", "1", "-d", "3", "-1"}, " '-1'"},
        {{"-f", "a", "b", "c"}, "s 'b' and 'c'"},
        {{"--", "-f"}, " '-f'"}};
    for (const auto& [args, words] : rows) {
        EXPECT_FALSE(run(args)) << args[0];
        EXPECT_THAT(printed, StartsWith("\nno option takes the word" + words +
                                        "; every value follows its own option, as in -f "
                                        "FILE\nUsage: "))
            << args[0];
    }
}

// A value glued to a short option is taken whole, so "-l=out.log" would name the file
// "=out.log" and "-logfile=x.log" the file "ogfile=x.log"; a value in its own token is
// taken as written.
TEST_F(OptionsTest, GluedValuesThatMisreadAreParseErrors) {
    // A single-dash long name, or a short option glued to '=', is refused with the spelling to use
    // instead. In the bundle -qY=g.txt, the refusal names -Y.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused{
        {{"-logfile=x.log"}, "-logfile=x.log: write --logfile=x.log"},
        {{"-logfile", "x.log"}, "-logfile: write --logfile"},
        {{"-eps=0.1"}, "-eps=0.1: write --eps=0.1"},
        {{"-help"}, "-help: write --help"},
        {{"-l=out.log"}, "-l=out.log: write -l out.log or --logfile=out.log"},
        {{"-w=-x"}, "-w=-x: write -w -x or --modelname_prefix=-x"},
        {{"-qY=g.txt"}, "-qY=g.txt: write -Y g.txt or --gammafile=g.txt"},
        {{"-p=0"}, "-p=0: write -p 0 or --partition=0"},
        {{"-l="}, "-l=: write -l VALUE or --logfile=VALUE"}};
    for (const auto& [args, message] : refused) {
        EXPECT_FALSE(run(args)) << args[0];
        EXPECT_THAT(printed, StartsWith("\n" + message + "\nUsage: ")) << args[0];
    }
    // A value glued without '=' is accepted; -x and =n.txt in their own tokens are taken as
    // written.
    ASSERT_TRUE(run({"-Ygamma.txt", "-lr.log", "-w", "-x", "-N", "=n.txt"}));
    EXPECT_EQ(s.run.gamma_file, "gamma.txt");
    EXPECT_EQ(s.run.log_file, "r.log");
    EXPECT_EQ(s.run.model_prefix, "-x");
    EXPECT_EQ(s.name_file, "=n.txt");
    // In its own token, "-logfile=x" is simply the value of -w.
    ASSERT_TRUE(run({"--logfile=x.log", "-w", "-logfile=x"}));
    EXPECT_EQ(s.run.log_file, "x.log");
    EXPECT_EQ(s.run.model_prefix, "-logfile=x");
}

// An empty file name names no file; an empty model name prefix is the working directory.
// (-c is taken by the fixture; the end-to-end rows cover it.)
TEST_F(OptionsTest, EmptyFileNamesAreParseErrors) {
    // Each file option refuses an empty value, and the message names the short option.
    for (const char* option : {"-f", "-l", "-Y", "-N", "-K", "-P"}) {
        EXPECT_FALSE(run({option, ""})) << option;
        EXPECT_THAT(printed,
                    StartsWith("\n" + std::string(option) + " '': expected a file name\nUsage: "))
            << option;
    }
    // The long spelling is also reported under its short name, -N.
    EXPECT_FALSE(run({"--namefile", ""}));
    EXPECT_THAT(printed, StartsWith("\n-N '': expected a file name\nUsage: "));
    // -w is the only one that accepts an empty value; the empty prefix means the working
    // directory.
    ASSERT_TRUE(run({"-w", ""}));
    EXPECT_EQ(s.run.model_prefix, "");
}

// The library's own conversion wraps "-1" round to 4294967295; every unsigned option
// refuses a negative value (and the repeats a count beyond a signed one) as malformed.
TEST_F(OptionsTest, NegativeValuesOfUnsignedOptionsAreParseErrors) {
    // The rows include "-0", a repeat count one past the largest int, and a delay one past the
    // largest 32-bit unsigned value.
    const std::vector<std::pair<std::string, std::string>> rows{
        {"-E", "-1"},          {"-B", "-1"},         {"-d", "-2"},
        {"-n", "-1"},          {"-b", "-1"},         {"-L", "-5"},
        {"--delay-end", "-0"}, {"-n", "2147483648"}, {"-E", "4294967296"}};
    for (const auto& [option, value] : rows) {
        // -f comes before the bad value, so it is stored; -T comes after it, so the data type
        // stays at its built-in value.
        EXPECT_FALSE(run({"-f", "kept.txt", option, value, "-T", "symbolic"}))
            << option << ' ' << value;
        EXPECT_THAT(printed, StartsWith("\nthe argument ('" + value + "') for option '--"))
            << option << ' ' << value;
        EXPECT_THAT(printed, HasSubstr("' is invalid\nUsage: ")) << option << ' ' << value;
        EXPECT_EQ(s.data_file, "kept.txt");  // stored before the failure
        EXPECT_EQ(s.run.first_delay, 1u);    // the failed option counts as absent
        EXPECT_EQ(s.run.last_delay, 10u);
        EXPECT_EQ(s.evaluation_depth, 5u);
        EXPECT_EQ(s.data_length, 100000000u);
    }
}

// Both ends of each range are accepted, and so is a leading plus sign: "+7" gives 7.
TEST_F(OptionsTest, UnsignedOptionsTakeTheirWholeRange) {
    ASSERT_TRUE(run({"-B", "0", "-E", "4294967295", "-L", "+7", "-b", "3", "-n", "2147483647"}));
    EXPECT_EQ(s.run.first_delay, 0u);
    EXPECT_EQ(s.run.last_delay, 4294967295u);
    EXPECT_EQ(s.data_length, 7u);
    EXPECT_EQ(s.evaluation_depth, 3u);
    EXPECT_EQ(params().NUM_EACH, 2147483647);
}

// Case does not matter in any of these spellings: "YES", "OFF" and "False" are all accepted.
TEST_F(OptionsTest, BooleanValuesFollowTheLibraryRule) {
    for (const char* yes : {"true", "YES", "on", "1"}) {
        ASSERT_TRUE(run({"-v", yes}));
        EXPECT_TRUE(s.run.verbose) << yes;
    }
    for (const char* no : {"False", "no", "OFF", "0"}) {
        ASSERT_TRUE(run({"-v", no}));
        EXPECT_FALSE(s.run.verbose) << no;
    }
}

}  // namespace
