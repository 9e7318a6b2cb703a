// End-to-end rows of the requests users give at a shell: mistakes that must be refused
// before the run (status 1, one message naming the option, its value and the fault, and
// no output file touched), files saved by other programs that must read as meant, and
// diagnostics that must stay off the gamma table.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/address_sanitizer.h"
#include "tests/driver/tool_process.h"
#include "tests/driver/tool_rows.h"
#include "tests/scratch_dir.h"

namespace {

using tool_process::launch;
using tool_process::outcome;
using tool_rows::files;
using tool_rows::one_gamma_row;
using tool_rows::quiet;
using tool_rows::second_constant;
using tool_rows::three_series;
using tool_rows::two_series;

// The three bytes that the byte_order_mark rows put in front of a data, partition, names, key or
// configuration file, to check that such a file still reads as meant.
const std::string bom = "\xEF\xBB\xBF";

// Two series of 50 symbols 0 … 9 from a fixed linear congruential sequence.
std::string fifty_values_twice() {
    // One draws object serves both series, so the second series continues the sequence where the
    // first left off instead of repeating it. The seed is fixed, so every call returns the same
    // text.
    tool_rows::fixed_draws draws(12345);
    std::string text;
    // Each series is one line of 50 symbols, each followed by a blank, and the line ends in a
    // newline. The delays_past_the_end_cost_nothing row splits these values at 4.5.
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 50; ++i) text += std::to_string(draws.below(10)) + " ";
        text += "\n";
    }
    // Two lines of 50 values give a target series far shorter than the 20000 delays that row asks
    // for.
    return text;
}

// The same without a tolerance, so that the configuration file's sweep counts.
std::vector<std::string> sweep(const std::vector<std::string>& more) {
    // Leaves out -e and any -k, so the tolerance comes from the EPS_MIN_, EPS_MAX_ and EPS_STEP_
    // keys of g_config.cfg. Options in `more` come after the fixed ones, which split the data at
    // 2.5 and run one quiet repeat.
    return tool_rows::joined({"-f", "d.txt", "-p", "2.5", "-q", "-n", "1"}, more);
}

// Matches any text, newlines included, because [\s\S] takes every character, which '.' does not in
// std::regex. It closes the usage text after the parse error and stands for the whole output where
// rows are counted instead.
const std::string anything = R"([\s\S]*)";

// One row: a request, the files its directory holds, and what the run must give back.
struct request {
    const char* name;
    std::vector<std::string> args;
    files given;  // written before the run; d.txt holds two_series unless given
    int status;
    std::string err;                // text standard error holds, as tool_rows::expect_err takes it
    // The default empty pattern matches only an empty standard output, so a row that gives no
    // pattern requires the tool to print nothing there.
    std::string out;                // pattern of the whole standard output
    std::vector<std::string> made;  // files the run must write
    // Rows with a limit are skipped when the address sanitizer is built in.
    rlim_t address_space;           // limit of the tool's address space (0: none)
    // A non-empty list replaces the `out` pattern: numeric_rows checks the line and number counts
    // instead.
    std::vector<std::size_t> rows;  // when given: standard output is rows of this many numbers

    // The trailing defaults let most rows give only a name, arguments, files, a status and
    // standard error. Such a row then expects an empty standard output, no required files, no
    // address limit and no row counts.
    request(const char* name_, std::vector<std::string> args_, files given_, int status_,
            std::string err_, std::string out_ = "", std::vector<std::string> made_ = {},
            rlim_t address_space_ = 0, std::vector<std::size_t> rows_ = {})
        : name(name_),
          args(std::move(args_)),
          given(std::move(given_)),
          status(status_),
          err(std::move(err_)),
          out(std::move(out_)),
          made(std::move(made_)),
          address_space(address_space_),
          rows(std::move(rows_)) {}
};

// Every request in three groups: those refused before the run, files read the way the user means
// them, and diagnostics that must stay off standard output.
std::vector<request> requests() {
    // A log from before the run, which a refused request must leave as it was.
    const files earlier_log{{"r.log", "earlier\n"}};
    // Row values follow the constructor's order. In the depth row, 512ull << 20 is 536,870,912
    // bytes, the 512 MB of its comment. In the delays row, {20000, 20000} asks for two lines of
    // 20000 numbers each, as many as the delays from -B 1 to -E 20000.
    return {
        // ---- refused before the run ----
        {"parse_error_runs_nothing", quiet({"-l", "r.log", "-B", "1", "-E", "-1"}), earlier_log, 1,
         "vantrel: the argument ('-1') for option '--delay-end' is invalid; nothing was run",
         "\nthe argument \\('-1'\\) for option '--delay-end' is invalid\nUsage: " + anything},
        {"unknown_data_type", quiet({"-T", "contnuous", "-l", "r.log"}), earlier_log, 1,
         "vantrel: data type 'contnuous' (-T): expected continuous or symbolic; nothing was run"},
        {"unknown_data_type_key",
         quiet({"-l", "r.log"}),
         {{"r.log", "earlier\n"}, {"g_config.cfg", "#DATA_TYPE\nsymbolik\n"}},
         1,
         "vantrel: data type 'symbolik' (DATA_TYPE in g_config.cfg): expected continuous or "
         "symbolic"},
        // Read as continuous: symbolic reading would re-code the symbols 1 and 3 with a notice.
        {"usage_spelling_of_continuous",
         quiet({"-T", "continous", "-k", "0:1", "-d", "1", "-y", "1"}),
         {},
         0,
         "",
         one_gamma_row},
        {"infinite_tolerance", sweep({"-e", "inf", "-l", "r.log"}), earlier_log, 1,
         "vantrel: tolerance 'inf' (-e): expected a finite number of 0 or more"},
        {"tolerance_not_a_number", sweep({"-e", "nan", "-l", "r.log"}), earlier_log, 1,
         "vantrel: tolerance 'nan' (-e)"},
        {"negative_tolerance", sweep({"-e", "-0.5", "-l", "r.log"}), earlier_log, 1,
         "vantrel: tolerance '-0.5' (-e)"},
        {"sweep_that_visits_no_tolerance",
         sweep({"-l", "r.log"}),
         {{"r.log", "earlier\n"}, {"g_config.cfg", "#EPS_MIN_\n0.05\n#EPS_MAX_\n0.01\n"}},
         1,
         "vantrel: tolerance sweep from EPS_MIN_ 0.05 to EPS_MAX_ 0.01 by EPS_STEP_ 0.001 "
         "(g_config.cfg): it visits no tolerance or never ends, so no automaton could be found; "
         "nothing was run"},
        {"sweep_that_never_ends",
         sweep({"-l", "r.log"}),
         {{"r.log", "earlier\n"}, {"g_config.cfg", "#EPS_STEP_\n0\n"}},
         1,
         "by EPS_STEP_ 0 (g_config.cfg): it visits no tolerance or never ends"},
        {"no_repeats",
         {"-f", "d.txt", "-p", "2.5", "-q", "-e", "0.05", "-n", "0", "-l", "r.log"},
         earlier_log,
         1,
         "vantrel: number of repeats '0' (-n): expected 1 or more, since every score is a mean "
         "over the repeats; nothing was run"},
        {"no_repeats_key",
         {"-f", "d.txt", "-p", "2.5", "-q", "-e", "0.05", "-l", "r.log"},
         {{"r.log", "earlier\n"}, {"g_config.cfg", "#NUM_EACH\n0\n"}},
         1,
         "vantrel: number of repeats '0' (NUM_EACH in g_config.cfg)"},
        {"empty_delay_range", quiet({"-B", "5", "-E", "2", "-y", "1", "-l", "r.log"}), earlier_log,
         1, "vantrel: delay range 5 (-B) to 2 (-E): the first delay is past the last"},
        {"empty_delay_range_keys",
         quiet({"-l", "r.log"}),
         {{"r.log", "earlier\n"}, {"g_config.cfg", "#OFFSET_MIN\n5\n#OFFSET_MAX\n2\n"}},
         1,
         "vantrel: delay range 5 (OFFSET_MIN in g_config.cfg) to 2 (OFFSET_MAX in g_config.cfg)"},
        {"selection_past_the_kept_series",
         quiet({"-k", "0:9", "-l", "r.log"}),
         {{"r.log", "earlier\n"}, {"d.txt", three_series}},
         1,
         "vantrel: selection '0:9' (-k): series index 9 is past the kept series; 3 series kept "
         "(indices 0 to 2)"},
        // Dropped series shift the indices, which the message says.
        {"selection_past_the_kept_series_after_a_drop",
         quiet({"-k", "0:2", "-l", "r.log"}),
         {{"r.log", "earlier\n"}, {"d.txt", second_constant}},
         1,
         "series index 2 is past the kept series; 2 of 3 series kept (indices 0 to 1, counting "
         "the kept series only)"},
        {"selection_that_does_not_parse", quiet({"-k", "garbage", "-l", "r.log"}), earlier_log, 1,
         "vantrel: selection 'garbage' (-k): 'garbage' is not a series index; 2 series kept"},
        {"selection_with_a_comma", quiet({"-k", "0,1:1", "-l", "r.log"}), earlier_log, 1,
         "'0,1' is not a series index"},
        {"empty_selection", quiet({"-k", "", "-l", "r.log"}), earlier_log, 1,
         "vantrel: selection '' (-k): it is empty, so it selects no pair"},
        {"selection_with_two_colons", quiet({"-k", "0:1:1", "-l", "r.log"}), earlier_log, 1,
         "the group '0:1:1' holds more than one ':'"},
        {"selection_of_a_series_with_itself", quiet({"-k", "1:1", "-l", "r.log"}), earlier_log, 1,
         "it selects only pairs of a series with itself, which need -S"},
        {"key_file_that_does_not_parse",
         quiet({"-K", "k.txt", "-l", "r.log"}),
         {{"r.log", "earlier\n"}, {"k.txt", "x:y\n"}},
         1,
         "vantrel: selection 'x:y' (first line of k.txt (-K)): 'x' is not a series index"},
        {"configuration_file_that_cannot_be_read", quiet({"-c", "none.cfg", "-l", "r.log"}),
         earlier_log, 1, "vantrel: cannot open configuration file 'none.cfg'"},
        {"log_in_a_missing_directory",
         quiet({"-l", "nodir/r.log", "-d", "1"}),
         {},
         1,
         "vantrel: cannot write the log file 'nodir/r.log' (-l or LOGFILE): its directory "
         "'nodir': No such file or directory; nothing was run"},
        // The log is tried first and removed again when a later output fails.
        {"log_tried_and_removed_when_a_later_output_fails",
         quiet({"-l", "new.log", "-m", "-w", "nodir/", "-d", "1"}),
         {},
         1,
         "vantrel: cannot write the model file 'nodir/model.json'"},
        {"log_that_is_a_directory",
         quiet({"-l", ".", "-d", "1"}),
         {},
         1,
         "vantrel: cannot write the log file '.'"},
        {"gamma_file_in_a_missing_directory",
         quiet({"-y", "1", "-Y", "nodir/g.txt", "-l", "r.log", "-d", "1"}), earlier_log, 1,
         "vantrel: cannot write the gamma file 'nodir/g.txt' (-Y)"},
        {"json_models_in_a_missing_directory",
         quiet({"-m", "-w", "nodir/", "-l", "r.log", "-d", "1"}), earlier_log, 1,
         "vantrel: cannot write the model file 'nodir/model.json' (-w nodir/)"},
        {"text_models_in_a_missing_directory",
         quiet({"-m", "-J", "0", "-w", "nodir/", "-l", "r.log", "-d", "1"}), earlier_log, 1,
         "vantrel: cannot write the model file 'nodir/model_1_0_DEL_1.mod' (-w nodir/)"},
        {"drawings_in_a_missing_directory", quiet({"-a", "-w", "nodir/", "-l", "r.log", "-d", "1"}),
         earlier_log, 1,
         "vantrel: cannot write the drawing 'nodir/model_1_0_DEL_1.dot' (-w nodir/)"},
        {"drawings_without_the_layout_program",
         quiet({"-a", "-l", "r.log", "-d", "1"}),
         {{"r.log", "earlier\n"},
          {"style.cfg", "#DOT_PROG\nno-such-layout-program\n"},
          {"g_config.cfg", "#DOT_CFG_X\nstyle.cfg\n"}},
         1,
         "vantrel: cannot render drawings: the layout program 'no-such-layout-program' "
         "(DOT_PROG in style.cfg) is not found"},

        // ---- read as the user means it ----
        {"byte_order_mark_in_the_data_file",
         quiet({"-k", "0:1", "-d", "1", "-y", "1"}),
         {{"d.txt", bom + two_series}},
         0,
         "",
         one_gamma_row},
        {"byte_order_mark_in_the_partition_file",
         {"-f", "d.txt", "-P", "p.txt", "-q", "-n", "1", "-e", "0.05", "-k", "0:1", "-d", "1", "-y",
          "1"},
         {{"p.txt", bom + "2.5\n2.5\n"}},
         0,
         "",
         one_gamma_row},
        {"byte_order_mark_and_carriage_returns_in_the_names_file",
         quiet({"-N", "n.txt", "-k", "0:1", "-d", "1", "-m", "-J", "0", "-g", "-1", "-A", "1e7"}),
         {{"n.txt", bom + "A\r\nB\r\n"}},
         0,
         "",
         "",
         {"model_A_B_DEL_1.mod"}},
        {"byte_order_mark_in_the_key_file",
         quiet({"-K", "k.txt", "-d", "1", "-y", "1"}),
         {{"k.txt", bom + "0:1\r\n"}},
         0,
         "",
         one_gamma_row},
        // The key is read, so its value is refused.
        {"byte_order_mark_in_the_configuration_file",
         {"-f", "d.txt", "-p", "2.5", "-q", "-e", "0.05", "-l", "r.log"},
         {{"r.log", "earlier\n"}, {"g_config.cfg", bom + "#NUM_EACH\n0\n"}},
         1,
         "vantrel: number of repeats '0' (NUM_EACH in g_config.cfg)"},
        {"blank_lines_after_the_last_series",
         {"-f", "d.txt", "-P", "p.txt", "-q", "-n", "1", "-e", "0.05", "-k", "0:1", "-d", "1", "-y",
          "1"},
         {{"d.txt", two_series + "\n  \r\n"}, {"p.txt", "2.5\n2.5\n"}},
         0,
         "",
         one_gamma_row},
        {"symbolic_token_with_a_fraction",
         {"-f", "d.txt", "-T", "symbolic", "-q", "-n", "1", "-e", "0.05", "-k", "0:1", "-d", "1"},
         {{"d.txt", "0 1 1 0 1 0 0 1 1.5 1 0 0\n1 0 1 1 0 1 0 0 1 1 1 0\n"}},
         0,
         "d.txt:1: symbolic value '1.5'"},
        {"empty_line_in_the_partition_file",
         {"-f", "d.txt", "-P", "p.txt", "-q", "-n", "1", "-e", "0.05", "-k", "0:1", "-d", "1"},
         {{"d.txt", three_series}, {"p.txt", "2.5\n\n2.5\n"}},
         0,
         "vantrel: p.txt:2: empty line"},
        {"data_type_key_replaces_the_option",
         quiet({"-T", "symbolic", "-k", "0:1", "-d", "1"}),
         {{"g_config.cfg", "#DATA_TYPE\ncontinuous\n"}},
         0,
         "vantrel: DATA_TYPE 'continuous' in g_config.cfg replaces -T 'symbolic'"},
        {"data_length_key_replaces_the_option",
         quiet({"-L", "5", "-k", "0:1", "-d", "1"}),
         {{"g_config.cfg", "#DATA_LENGTH\n20\n"}},
         0,
         "vantrel: DATA_LENGTH 20 in g_config.cfg replaces -L 5"},
        // A depth whose words fit the machine but not a 512 MB address space.
        {"depth_beyond_the_address_space_limit",
         quiet({"-k", "0:1", "-d", "1", "-b", "20", "-l", "r.log"}),
         earlier_log,
         1,
         "evaluation depth 20 cannot run",
         "",
         {},
         512ull << 20},

        // ---- diagnostics off the gamma table ----
        {"delays_past_the_end_cost_nothing",
         {"-f", "d.txt", "-p", "4.5", "-B", "1", "-E", "20000", "-y", "1", "-q"},
         {{"d.txt", fifty_values_twice()}},
         0,
         "delays at or past the end of the target series",
         anything,
         {},
         0,
         {20000, 20000}},
        {"mismatch_named_on_standard_error",
         {"-f", "d.txt", "-T", "symbolic", "-q", "-n", "1", "-e", "0.05", "-k", "0:1", "-d", "1",
          "-y", "1"},
         {{"d.txt", "0 1 -3 1\n1 0 1 0\n"}},
         0,
         "vantrel: EXCEPTION: aut and pit size mismatch: series 0 to 1 at delay 1",
         one_gamma_row},
        {"scalar_direction_over_three_series",
         quiet({"-j", "-d", "1"}),
         {{"d.txt", three_series}},
         0,
         "vantrel: -j: the data file holds 3 series; the scalar direction value is that of the "
         "first two",
         R"(-?[0-9][0-9.e+-]*)"},
        {"gamma_file_without_the_table",
         quiet({"-Y", "g.txt", "-k", "0:1", "-d", "1"}),
         {},
         0,
         "vantrel: -Y g.txt is ignored without -y 1: no gamma table is written"},
    };
}

// Whether `text` is lines of blank-separated numbers, line i holding rows[i] of them.
bool numeric_rows(const std::string& text, const std::vector<std::size_t>& rows) {
    // Line i of the output is checked against rows[i], and i ends as the number of lines read.
    std::istringstream lines(text);
    std::size_t i = 0;
    for (std::string line; std::getline(lines, line); ++i) {
        std::istringstream values(line);
        std::size_t count = 0;
        // Reading stops at the first token that is not a number or at the end of the line. For "1
        // 2 " the count is 2 and the stream is at its end; for "1 x 2" the count is 1 and it is
        // not.
        for (double x; values >> x;) ++count;
        // The bound check comes first, so an output with more lines than expected fails rather
        // than reading past rows. A failed read that did not reach the end of the line means a
        // token that is not a number.
        if (i >= rows.size() || count != rows[i] || !values.eof()) return false;
    }
    // The line count must match exactly, and the text must end in a newline. For rows {2, 2}, "1
    // 2\n3 4\n" passes, "1 2\n3 4" fails on the missing newline, and an empty output fails even
    // for an empty rows.
    return i == rows.size() && !text.empty() && text.back() == '\n';
}

// Runs every request as its own process and checks its status, standard error, required files and
// standard output.
TEST(RequestsTest, Rows) {
    // One scratch root holds a directory for each row, so no row sees another's files.
    const scratch_dir root;
    for (const request& r : requests()) {
#ifdef VANTREL_ADDRESS_SANITIZER
        // The address sanitizer reserves more address space than any such limit.
        if (r.address_space != 0) continue;
#endif
        // The row's directory is made from its name and filled with the files it gives.
        const std::string dir = tool_rows::row_directory(root, r.name, r.given);
        launch how;
        // Zero leaves the tool's address space unlimited; the depth row caps it so that evaluation
        // depth 20 cannot get the memory it needs.
        how.address_space = r.address_space;
        // Required files are checked only for being written; any_contents accepts whatever they
        // hold.
        tool_rows::expected want{r.status, r.err};
        for (const std::string& name : r.made)
            want.written.push_back({name, tool_rows::any_contents});
        // run_row takes the expectations and the launch settings and returns the outcome, whose
        // standard output is checked below.
        const outcome got = tool_rows::run_row(r.name, dir, r.args, want, how);
        // Long tables are counted rather than matched: a pattern over them would be slow.
        if (r.rows.empty()) {
            // regex_match needs the pattern to cover the whole output, so stray text before or
            // after a gamma row fails the row. The message shows only the first 2000 characters of
            // the output.
            EXPECT_TRUE(std::regex_match(got.out, std::regex(r.out))) << r.name << "\nstdout:\n"
                                                                      << got.out.substr(0, 2000);
        } else {
            // The two 20000-number lines are far too long to match with a pattern in reasonable
            // time, so only their shape is checked.
            EXPECT_TRUE(numeric_rows(got.out, r.rows)) << r.name << "\nstdout:\n"
                                                       << got.out.substr(0, 2000);
        }
    }
}

}  // namespace
