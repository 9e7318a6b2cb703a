// End-to-end rows of runs whose outputs would destroy a file: an output that is one of
// the run's inputs or another of its outputs, however the path is spelled, is refused
// before anything is written; a closed standard output costs no file; a model file that no
// model passed says so; and an output is written whole or not at all, by one run at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/output_file.h"
#include "driver/output_paths.h"
#include "tests/address_sanitizer.h"
#include "tests/driver/tool_process.h"
#include "tests/driver/tool_rows.h"
#include "tests/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using tool_process::launch;
using tool_process::outcome;
using tool_process::run_tool;
using tool_process::slurp;
using tool_rows::contents;
using tool_rows::three_series;
using tool_rows::two_series;

// A small quick quiet run at delay 1 over `data`: one repeat, one tolerance.
std::vector<std::string> quiet(const std::string& data, const std::vector<std::string>& more) {
    return tool_rows::joined({"-f", data, "-p", "2.5", "-q", "-n", "1", "-e", "0.05", "-d", "1"},
                             more);
}

// What a row puts in its directory before the run.
struct entry {
    enum kind { file, directory, symlink, hard_link } type;
    std::string name;
    std::string text;  // the file's contents, or the path a link points to
};
entry file(std::string name, std::string text) {
    return {entry::file, std::move(name), std::move(text)};
}
entry directory(std::string name) { return {entry::directory, std::move(name), ""}; }
entry symlink(std::string name, std::string to) {
    return {entry::symlink, std::move(name), std::move(to)};
}
entry hard_link(std::string name, std::string to) {
    return {entry::hard_link, std::move(name), std::move(to)};
}

// The layout program is a stand-in that is always found, so that the rows need no
// Graphviz; the run is refused before it is started anyway.
const entry any_layout = file("dot.cfg", "#DOT_PROG\ntrue\n");
const entry no_rendering = file("dot.cfg", "#GRAPH_TYPE\nNO_DOT\n");

using file_texts = std::vector<std::pair<std::string, std::string>>;

struct row {
    std::string name;
    std::vector<std::string> args;
    std::vector<entry> given;  // d.txt holds two_series unless given
    int status;
    std::string err;     // a line standard error holds, to its end, as tool_rows::expect_err
                         // takes it (empty: standard error stays empty)
    file_texts after;    // files and their whole contents after the run
    file_texts written;  // files the run writes, each with a pattern of its whole contents

    row(std::string name_, std::vector<std::string> args_, std::vector<entry> given_, int status_,
        std::string err_, file_texts after_ = {}, file_texts written_ = {})
        : name(std::move(name_)),
          args(std::move(args_)),
          given(std::move(given_)),
          status(status_),
          err(std::move(err_)),
          after(std::move(after_)),
          written(std::move(written_)) {}
};

const std::string refused = "; nothing was run";
const std::string here = "(no -w: the working directory)";

// Every output that names a file, as the arguments (with the files they need) that make it
// the data file, here named `data`, and the words naming it. A new output option gets its
// row, "the output is the data file's own path", by one entry.
struct output_option {
    std::string output;
    std::string data;
    std::vector<std::string> args;
    std::vector<entry> needs;
    std::string named;
};
const std::vector<output_option> output_options = {
    {"log", "d.txt", {"-l", "d.txt"}, {}, "the log file 'd.txt' (-l or LOGFILE)"},
    {"gamma_file", "d.txt", {"-y", "1", "-Y", "d.txt"}, {}, "the gamma file 'd.txt' (-Y)"},
    {"json_model_file", "model.json", {"-m"}, {}, "the model file 'model.json' " + here},
    // Every model passes, as the file would be written then.
    {"text_model_file",
     "model_0_1_DEL_1.mod",
     {"-m", "-J", "0", "-g", "-1", "-A", "1e7", "-w", "sub/../"},
     {directory("sub")},
     "the model file 'sub/../model_0_1_DEL_1.mod' of series 0 to 1 at delay 1 (-w sub/../)"},
    {"drawing",
     "model_0_1_DEL_1.dot",
     {"-a"},
     {any_layout},
     "the drawing 'model_0_1_DEL_1.dot' of series 0 to 1 at delay 1 " + here},
    {"rendered_drawing",
     "model_0_1_DEL_1.png",
     {"-a"},
     {any_layout},
     "the rendered drawing 'model_0_1_DEL_1.png' of series 0 to 1 at delay 1 (no -w: the "
     "working directory, GRAPH_TYPE png, built in)"},
};

std::vector<row> output_is_the_data_file_rows() {
    std::vector<row> rows;
    for (const output_option& o : output_options) {
        std::vector<entry> given = o.needs;
        given.push_back(file(o.data, two_series));
        rows.push_back(
            {o.output + "_is_the_data_file", quiet(o.data, o.args), given, 1,
             "vantrel: " + o.named + " is the data file '" + o.data + "' (-f)" + refused});
    }
    return rows;
}

std::string log_is(const std::string& log, const std::string& other) {
    return "vantrel: the log file '" + log + "' (-l or LOGFILE) is the " + other + refused;
}

std::vector<row> rows() {
    const std::string data = "data file 'd.txt' (-f)";
    std::vector<row> all = output_is_the_data_file_rows();
    const std::vector<row> more = {
        // ---- the same file under another spelling ----
        {"log_spelled_with_a_dot",
         quiet("d.txt", {"-l", "./d.txt"}),
         {},
         1,
         log_is("./d.txt", data)},
        {"log_through_a_symlink",
         quiet("d.txt", {"-l", "s.txt"}),
         {symlink("s.txt", "d.txt")},
         1,
         log_is("s.txt", data)},
        {"log_through_a_hard_link",
         quiet("d.txt", {"-l", "h.txt"}),
         {hard_link("h.txt", "d.txt")},
         1,
         log_is("h.txt", data)},
        {"log_through_a_subdirectory_and_dot_dot",
         quiet("d.txt", {"-l", "sub/../d.txt"}),
         {directory("sub")},
         1,
         log_is("sub/../d.txt", data)},
        {"data_through_a_symlink",
         quiet("s.txt", {"-l", "d.txt"}),
         {symlink("s.txt", "d.txt")},
         1,
         log_is("d.txt", "data file 's.txt' (-f)")},
        {"log_from_the_configuration_file",
         quiet("d.txt", {}),
         {file("g_config.cfg", "#PRODUCE_LOG\n1\n#LOGFILE\nd.txt\n")},
         1,
         log_is("d.txt", data)},

        // ---- two outputs that are one file ----
        {"log_is_the_gamma_file",
         quiet("d.txt", {"-l", "g.txt", "-y", "1", "-Y", "./g.txt"}),
         {},
         1,
         log_is("g.txt", "gamma file './g.txt' (-Y)")},
        // Writing the log through the link would create the gamma file.
        {"log_through_a_dangling_link_to_the_gamma_file",
         quiet("d.txt", {"-l", "l.txt", "-y", "1", "-Y", "new.txt"}),
         {symlink("l.txt", "new.txt")},
         1,
         log_is("l.txt", "gamma file 'new.txt' (-Y)")},
        {"log_is_the_json_model_file",
         quiet("d.txt", {"-l", "model.json", "-m"}),
         {},
         1,
         "vantrel: the model file 'model.json' " + here +
             " is the log file 'model.json' (-l or "
             "LOGFILE)" +
             refused},

        // ---- the other inputs ----
        {"log_is_the_configuration_file",
         quiet("d.txt", {"-l", "g_config.cfg"}),
         {file("g_config.cfg", "#OFFSET_MIN\n1\n")},
         1,
         log_is("g_config.cfg", "configuration file 'g_config.cfg' (no -c: the built-in name)")},
        {"log_is_the_given_configuration_file",
         quiet("d.txt", {"-c", "c.cfg", "-l", "c.cfg"}),
         {file("c.cfg", "#OFFSET_MIN\n1\n")},
         1,
         log_is("c.cfg", "configuration file 'c.cfg' (-c)")},
        {"log_is_the_names_file",
         quiet("d.txt", {"-N", "n.txt", "-l", "n.txt"}),
         {file("n.txt", "A\nB\n")},
         1,
         log_is("n.txt", "names file 'n.txt' (-N)")},
        {"log_is_the_key_file",
         quiet("d.txt", {"-K", "k.txt", "-l", "k.txt"}),
         {file("k.txt", "0:1\n")},
         1,
         log_is("k.txt", "key file 'k.txt' (-K)")},
        {"log_is_the_partition_file",
         {"-f", "d.txt", "-P", "p.txt", "-q", "-n", "1", "-e", "0.05", "-d", "1", "-l", "p.txt"},
         {file("p.txt", "2.5\n2.5\n")},
         1,
         log_is("p.txt", "partition file 'p.txt' (-P)")},
        {"log_is_the_drawing_style_file",
         quiet("d.txt", {"-a", "-l", "dot.cfg"}),
         {any_layout},
         1,
         log_is("dot.cfg", "drawing style file 'dot.cfg' (no DOT_CFG_X: the built-in name)")},
        // Every delay is enumerated, however long the range.
        {"model_file_of_the_last_delay_is_the_data_file",
         quiet("model_0_1_DEL_20000.mod", {"-B", "1", "-E", "20000", "-m", "-J", "0"}),
         {file("model_0_1_DEL_20000.mod", two_series)},
         1,
         "vantrel: the model file 'model_0_1_DEL_20000.mod' of series 0 to 1 at delay 20000 " +
             here + " is the data file 'model_0_1_DEL_20000.mod' (-f)" + refused},

        // ---- records whose files would coincide ----
        {"text_models_of_series_named_alike",
         quiet("d.txt", {"-N", "n.txt", "-m", "-J", "0"}),
         {file("n.txt", "A\nA\n")},
         1,
         "vantrel: the model file 'model_A_A_DEL_1.mod' of series 0 to 1 at delay 1 " + here +
             " is the model file 'model_A_A_DEL_1.mod' of series 1 to 0 at delay 1 " + here +
             refused},
        {"json_models_of_series_named_alike",
         quiet("d.txt", {"-N", "n.txt", "-m"}),
         {file("n.txt", "A\nA\n")},
         1,
         "vantrel: the models of series 1 to 0 at delay 1 and of series 0 to 1 at delay 1 would "
         "be one member '_A_A_DEL_1.mod' of the model file 'model.json' " +
             here + refused},
        {"drawings_of_series_named_alike",
         quiet("d.txt", {"-N", "n.txt", "-a"}),
         {file("n.txt", "A\nA\n"), no_rendering},
         1,
         "vantrel: the drawing 'model_A_A_DEL_1.dot' of series 0 to 1 at delay 1 " + here +
             " is the drawing 'model_A_A_DEL_1.dot' of series 1 to 0 at delay 1 " + here + refused},
        // "_a_1" + "_a" and "_a" + "_1_a" are one name for two different pairs.
        {"names_that_make_one_file_name",
         quiet("d.txt", {"-N", "n.txt", "-m", "-J", "0"}),
         {file("d.txt", three_series), file("n.txt", "a_1\na\n1_a\n")},
         1,
         "vantrel: the model file 'model_a_1_a_DEL_1.mod' of series 1 to 2 at delay 1 " + here +
             " is the model file 'model_a_1_a_DEL_1.mod' of series 0 to 1 at delay 1 " + here +
             refused},
        {"rendered_drawing_is_the_dot_file",
         quiet("d.txt", {"-k", "0:1", "-a"}),
         {file("dot.cfg", "#GRAPH_TYPE\ndot\n#DOT_PROG\ntrue\n")},
         1,
         "vantrel: the rendered drawing 'model_0_1_DEL_1.dot' of series 0 to 1 at delay 1 (no -w: "
         "the working directory, GRAPH_TYPE dot in dot.cfg) is the drawing 'model_0_1_DEL_1.dot' "
         "of series 0 to 1 at delay 1 " +
             here + refused},

        // ---- outputs the run cannot write as named ----
        {"log_file_named_dash",
         quiet("d.txt", {"-l", "-"}),
         {},
         1,
         "vantrel: the log file '-' (-l or LOGFILE): the log is written to a file; name a file "
         "(./- for a file named -)" +
             refused},
        {"gamma_file_named_dash",
         quiet("d.txt", {"-y", "1", "-Y", "-"}),
         {},
         1,
         "vantrel: the gamma file '-' (-Y): without -Y the gamma table goes to standard output; "
         "name a file (./- for a file named -)" +
             refused},
        {"file_named_dash_written_as_dot_slash_dash",
         quiet("d.txt", {"-y", "1", "-Y", "./-"}),
         {},
         0,
         "",
         {},
         {{"-", "(" + tool_rows::one_gamma_row + "){2}"}}},
        {"log_named_dash_written_as_dot_slash_dash",
         quiet("d.txt", {"-l", "./-"}),
         {},
         0,
         "",
         {},
         {{"-", R"((\d \d 1 [^\n]*\n){2})"}}},
        // The first pairs' names are short, so one probe per directory would pass them.
        {"per_record_file_name_too_long",
         quiet("d.txt", {"-N", "n.txt", "-m", "-J", "0", "-g", "-1", "-A", "1e7"}),
         {file("d.txt", three_series),
          file("n.txt", "a\n" + std::string(130, 'B') + "\n" + std::string(130, 'C') + "\n")},
         1,
         "vantrel: cannot write the model file 'model_" + std::string(130, 'C') + "_" +
             std::string(130, 'B') + "_DEL_1.mod' of series 2 to 1 at delay 1 " + here +
             ": File name too long" + refused},
        {"layout_program_is_a_directory",
         quiet("d.txt", {"-k", "0:1", "-a"}),
         {directory("layout"), file("dot.cfg", "#DOT_PROG\n./layout\n")},
         1,
         "vantrel: cannot render drawings: the layout program './layout' (DOT_PROG in dot.cfg) is "
         "a directory, not a program" +
             refused},

        // ---- the drawing style file ----
        {"style_file_named_by_the_key_is_missing",
         quiet("d.txt", {"-k", "0:1", "-a"}),
         {file("g_config.cfg", "#DOT_CFG_X\nnosuch.cfg\n")},
         1,
         "vantrel: cannot open drawing style file 'nosuch.cfg' (DOT_CFG_X in g_config.cfg): No "
         "such file or directory" +
             refused},
        {"style_file_is_a_directory",
         quiet("d.txt", {"-k", "0:1", "-a"}),
         {directory("style"), file("g_config.cfg", "#DOT_CFG_X\nstyle\n")},
         1,
         "vantrel: cannot open drawing style file 'style' (DOT_CFG_X in g_config.cfg): Is a "
         "directory" +
             refused},
        {"style_key_misspelt",
         quiet("d.txt", {"-k", "0:1", "-a"}),
         {file("dot.cfg", "#GRAPH_TYPE\nNO_DOT\n#NODECOLOUR\nred\n")},
         0,
         "vantrel: dot.cfg:3: key NODECOLOUR is not a drawing style key; it is ignored"},
        {"style_value_that_is_no_number",
         quiet("d.txt", {"-k", "0:1", "-a"}),
         {file("dot.cfg", "#GRAPH_TYPE\nNO_DOT\n#DPI\nhigh\n")},
         1,
         "vantrel: dot.cfg:4: DPI 'high': expected a finite number" + refused},
        // A colour may begin with "#": the line under a key line is its value, whatever it holds.
        {"style_colour_beginning_with_a_hash",
         quiet("d.txt", {"-k", "0:1", "-a"}),
         {file("dot.cfg", "#GRAPH_TYPE\nNO_DOT\n#NODECOLOR\n#ff0000\n")},
         0,
         ""},
        // One file for both: neither reader's keys are unknown to the other.
        {"style_file_is_the_configuration_file",
         quiet("d.txt", {"-k", "0:1", "-a"}),
         {file("g_config.cfg",
               "#DOT_CFG_X\ng_config.cfg\n#GRAPH_TYPE\nNO_DOT\n#EDGE_COLOR\n#00ff00\n"
               "#OFFSET_MIN\n1\n")},
         0,
         ""},

        // ---- runs that go on ----
        {"prefix_naming_a_directory",
         quiet("d.txt", {"-m", "-w", "outd"}),
         {directory("outd")},
         0,
         "vantrel: -w outd names a directory: the files are named outdmodel… beside it; "
         "write -w outd/ to put them inside"},
        {"log_file_unwritten_after_the_run_says_why",
         quiet("d.txt", {"-l", "/dev/full"}),
         {},
         1,
         "vantrel: could not write the log file '/dev/full' (-l or LOGFILE): No space left on "
         "device"},
        {"no_model_passes_the_json_model_file",
         quiet("d.txt", {"-m", "-g", "2"}),
         {},
         0,
         "vantrel: no model passed -g 2 and -A 0.1: model.json holds no model",
         {{"model.json", "{}\n"}}},
        {"no_model_passes_the_text_model_files",
         quiet("d.txt", {"-m", "-J", "0", "-g", "2"}),
         {},
         0,
         "vantrel: no model passed -g 2 and -A 0.1: no model file written"},
        // A device is not destroyed by being written: both outputs may go there.
        {"two_outputs_to_the_null_device",
         quiet("d.txt", {"-l", "/dev/null", "-y", "1", "-Y", "/dev/null"}),
         {},
         0,
         ""},
        // A name holding a line break is named on one line, the break escaped.
        {"log_and_gamma_file_named_with_a_line_break",
         quiet("d.txt", {"-l", "a\nb.log", "-y", "1", "-Y", "a\nb.log"}),
         {},
         1,
         "vantrel: the log file 'a\\nb.log' (-l or LOGFILE) is the gamma file 'a\\nb.log' (-Y)" +
             refused},
        // A name the file system holds, too long for its temporary's usual name: the
        // temporary is named from its start and a hash, and the log is written.
        {"log_name_of_256_characters",
         quiet("d.txt", {"-l", std::string(256, 'r')}),
         {},
         1,
         "vantrel: cannot write the log file '" + std::string(256, 'r') +
             "' (-l or LOGFILE): File name too long" + refused},
        {"log_name_of_250_characters",
         quiet("d.txt", {"-l", std::string(250, 'r')}),
         {},
         0,
         "",
         {},
         {{std::string(250, 'r'), R"(((\S+ )+\n){2})"}}},
        // A directory on the temporary's name is named, not blamed on the log.
        {"directory_on_the_temporary_of_the_log",
         quiet("d.txt", {"-l", "r.log"}),
         {directory(".r.log.vantrel-part")},
         1,
         "vantrel: cannot write the log file 'r.log' (-l or LOGFILE): its temporary "
         "'.r.log.vantrel-part': Is a directory" +
             refused},
    };
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

void make(const std::string& dir, const entry& e) {
    const std::string path = dir + "/" + e.name;
    switch (e.type) {
        case entry::file:
            std::ofstream(path) << e.text;
            break;
        case entry::directory:
            fs::create_directory(path);
            break;
        case entry::symlink:
            fs::create_symlink(e.text, path);
            break;
        case entry::hard_link:
            fs::create_hard_link(dir + "/" + e.text, path);
            break;
    }
}

TEST(OutputSafetyTest, Rows) {
    const scratch_dir root;
    for (const row& r : rows()) {
        const std::string dir = tool_rows::row_directory(root, r.name);
        for (const entry& e : r.given) make(dir, e);
        tool_rows::expected want{r.status, r.err.empty() ? r.err : r.err + "\n", r.written};
        for (const auto& [name, text] : r.after)
            want.written.push_back({name, tool_rows::literally(text)});
        tool_rows::run_row(r.name, dir, r.args, want);
    }
}

std::size_t lines_of(const std::string& text) {
    std::istringstream in(text);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

// Standard output closed by its reader, or not open at all, ends no run: every file is
// written, and holds only its own lines, what standard output lost is named, and the status
// says so.
TEST(OutputSafetyTest, ClosedStandardOutputCostsNoFile) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string lost;
    } cases[] = {
        {"progress_bar_and_gamma_table",
         {"-f", "d.txt", "-p", "2.5", "-n", "1", "-e", "0.05", "-B", "1", "-E", "3", "-y", "1"},
         "the progress bar and the gamma table were"},
        {"record_lines", quiet("d.txt", {"-B", "1", "-E", "3", "-v", "1"}),
         "the record lines were"},
        {"scalar_direction_value", quiet("d.txt", {"-B", "1", "-E", "3", "-j"}),
         "the scalar direction value was"},
    };
    const scratch_dir root;
    for (const auto& c : cases)
        for (const bool descriptor : {false, true}) {
            const std::string name = std::string(c.name) + (descriptor ? "_no_descriptor" : "");
            const std::string dir = tool_rows::row_directory(root, name);
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"-l", "r.log", "-m", "-g", "-1", "-A", "1e7"});
            launch how;
            how.stdout_closed = !descriptor;
            how.stdout_descriptor_closed = descriptor;
            tool_rows::run_row(
                name, dir, args,
                {1,
                 std::string("vantrel: standard output ") +
                     (descriptor ? "failed: " : "was closed: ") + c.lost + " not written to it\n",
                 {{"r.log", tool_rows::any_contents}, {"model.json", tool_rows::any_contents}}},
                how);
            // Two pairs at three delays: six records, each in the log and in the model file.
            const std::string log = slurp(dir + "/r.log");
            EXPECT_EQ(lines_of(log), 6u) << name << ":\n" << log;
            EXPECT_TRUE(std::regex_match(log, std::regex(R"((([0-9]+ ){3}(\S+ ){4}\n){6})")))
                << name << ":\n"
                << log;
            EXPECT_NE(slurp(dir + "/model.json").find("_1_0_DEL_3.mod"), std::string::npos) << name;
        }
}

// A named pipe with its reader already waiting is an output like a file: the check before
// the run must not open it, or the reader takes the close for the end of the data and the
// real write then waits for a reader forever.
TEST(OutputSafetyTest, NamedPipeWithAWaitingReaderGetsTheWholeOutput) {
    const scratch_dir root;
    for (const char* option : {"-l", "-Y"}) {
        const std::string dir = tool_rows::row_directory(root, option + 1);
        const std::string fifo = dir + "/out.fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::string received;
        std::thread reader([&] { received = slurp(fifo); });
        // The reader is blocked in its open before the tool starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::vector<std::string> args = quiet("d.txt", {"-B", "1", "-E", "3", option, "out.fifo"});
        if (std::string(option) == "-Y") args.insert(args.end(), {"-y", "1"});
        launch how;
        how.timeout_seconds = 60;
        tool_rows::run_row(option, dir, args,
                           {0, "vantrel: -d 1 is replaced by -E 3: delays 1 to 3 run\n"}, how);
        // A reader still waiting (the tool hung before its write) is let go; one that ended
        // leaves no reader, and the open fails at once.
        const int wake = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (wake >= 0) ::close(wake);
        reader.join();
        // Two pairs: one log line per record (six), or one gamma row per pair (two).
        EXPECT_EQ(lines_of(received), std::string(option) == "-l" ? 6u : 2u) << option;
    }
}

// Standard output redirected onto the data file (">> d.txt") is an output that is an input.
TEST(OutputSafetyTest, StandardOutputAppendedToTheDataFileIsRefused) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "stdout_is_the_data_file");
    launch how;
    how.stdout_path = dir + "/d.txt";
    how.stdout_append = true;
    // A refused run leaves the data file as it was.
    tool_rows::run_row("stdout_is_the_data_file", dir, quiet("d.txt", {"-k", "0:1", "-y", "1"}),
                       {1,
                        "vantrel: the standard output '/dev/stdout' (the shell's redirection) is "
                        "the data file 'd.txt' (-f); nothing was run"},
                       how);
}

// The layout program must be a regular file that may be executed, also on the search path,
// where what cannot be executed is passed over as the start of the program passes it over.
TEST(OutputSafetyTest, LayoutProgramIsAnExecutableFile) {
    const scratch_dir dir;
    for (const char* sub : {"dirs", "plain", "programs"}) fs::create_directories(dir.file(sub));
    fs::create_directory(dir.file("dirs/layout"));
    dir.write("plain/layout", "#!/bin/sh\n");
    dir.write("programs/layout", "#!/bin/sh\n");
    fs::permissions(dir.file("programs/layout"), fs::perms::owner_all);
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    const struct {
        std::string program, search_path, fault;
    } cases[] = {
        {"layout", dir.file("dirs") + ":" + dir.file("plain"), "is not found"},
        {"layout", dir.file("dirs") + ":" + dir.file("plain") + ":" + dir.file("programs"), ""},
        {dir.file("dirs/layout"), "", "is a directory, not a program"},
        {dir.file("plain/layout"), "", "is not executable"},
        {dir.file("programs/layout"), "", ""},
        {dir.file("none"), "", "is not found"},
    };
    for (const auto& c : cases) {
        setenv("PATH", c.search_path.c_str(), 1);
        EXPECT_EQ(program_fault(c.program), c.fault) << c.program << " on " << c.search_path;
    }
    setenv("PATH", saved.c_str(), 1);
}

// The tool ignores SIGPIPE; the layout program it starts gets the signal's default back,
// since an ignored signal would stay ignored across exec.
TEST(OutputSafetyTest, LayoutProgramStartsWithTheDefaultPipeSignal) {
    const scratch_dir dir;
    dir.write("d.txt", tool_rows::drawn_series);
    dir.write("layout.sh", "#!/bin/sh\ngrep SigIgn /proc/$$/status > sigign.txt\n");
    fs::permissions(dir.file("layout.sh"), fs::perms::owner_all);
    dir.write("dot.cfg", "#DOT_PROG\n./layout.sh\n");
    tool_rows::run_row("layout_signals", dir.path(), quiet("d.txt", {"-k", "0:1", "-a"}), {0, ""});
    ASSERT_TRUE(fs::exists(dir.file("model_0_1_DEL_1.dot"))) << "no drawing was made";
    const std::string line = slurp(dir.file("sigign.txt"));
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << line;
}

// ---- whole or not at all ----

// Waits up to 10 s for `path` to appear while `run` goes on; a run for which it does not is
// ended, so that no row leaves it running.
bool appeared(tool_process::started& run, const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(fs::symlink_status(path))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(run.pid, SIGKILL);
    tool_process::finish(run);
    return false;
}

// Waits for the run `run` started in `dir` to open the temporary of its log s.log.
bool log_opened(tool_process::started& run, const std::string& dir) {
    return appeared(run, dir + "/.s.log.vantrel-part");
}

// A run in `dir` sent `number` once the temporary of its log s.log exists, and killed when
// that has not ended it within a minute.
launch ended_once_open(const std::string& dir, int number) {
    launch how;
    how.timeout_seconds = 60;
    how.during =
        tool_process::send_signal(tool_process::exists(dir + "/.s.log.vantrel-part"), number);
    return how;
}

// A run whose loop takes minutes (twenty million repeats), writing the log s.log; the rows
// end it.
std::vector<std::string> long_run(const std::string& repeats = "20000000") {
    return {"-f",   "d.txt", "-p", "2.5", "-q",  "-n", repeats, "-e",
            "0.05", "-d",    "1",  "-k",  "0:1", "-l", "s.log"};
}

const std::string earlier_log = "the earlier log\n";

// The entries of `dir` other than the runner's own files.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& [name, text] : contents(dir)) names.push_back(name);
    return names;
}

// A write beyond the file-size limit fails with EFBIG: the run goes on, names the file, and
// the earlier file stays whole, with no temporary behind.
TEST(OutputSafetyTest, FileSizeLimitLeavesTheEarlierFileWhole) {
    const struct {
        std::string file;
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {"s.log", {"-l", "s.log"}, "the log file 's.log' (-l or LOGFILE)"},
        {"model.json", {"-m", "-g", "-1", "-A", "1e7"}, "the model file 'model.json' " + here},
    };
    const scratch_dir root;
    for (const auto& c : cases) {
        const std::string dir = tool_rows::row_directory(root, c.file, {{c.file, earlier_log}});
        launch how;
        how.file_size = 16 << 10;
        const outcome got = run_tool(
            dir, tool_rows::joined(tool_rows::quiet({"-B", "1", "-E", "400"}), c.args), how);
        EXPECT_EQ(got.status, 1) << got.err;
        EXPECT_NE(got.err.find("vantrel: could not write " + c.named + ": File too large\n"),
                  std::string::npos)
            << got.err;
        EXPECT_EQ(slurp(dir + "/" + c.file), earlier_log);
        std::vector<std::string> expected{"d.txt", c.file};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries(dir), expected);
    }
}

// A plain file under /dev, on the shared-memory file system, is a file as any other: past
// the file-size limit the earlier file stays whole, with no temporary behind.
TEST(OutputSafetyTest, PlainFileUnderDevIsWrittenWhole) {
    const std::string shm = "/dev/shm";
    if (!fs::is_directory(shm)) GTEST_SKIP() << shm << " is not here";
    const std::string log = shm + "/vantrel-test-" + std::to_string(::getpid()) + ".log";
    std::ofstream(log) << earlier_log;
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "under_dev");
    launch how;
    how.file_size = 16 << 10;
    const outcome got = run_tool(
        dir, tool_rows::joined(tool_rows::quiet({"-B", "1", "-E", "400"}), {"-l", log}), how);
    const std::string left = slurp(log);
    const bool temporary = fs::exists(fs::symlink_status(temporary_path(log)));
    fs::remove(log);
    fs::remove(temporary_path(log));
    EXPECT_EQ(got.status, 1) << got.err;
    EXPECT_NE(got.err.find("vantrel: could not write the log file '" + log +
                           "' (-l or LOGFILE): File too large\n"),
              std::string::npos)
        << got.err;
    EXPECT_TRUE(left == earlier_log) << left.substr(0, 200);
    EXPECT_FALSE(temporary);
}

// A full disk: a small file system of its own (mounting needs the right to, else the row
// is skipped) that holds the earlier log but not the new one.
TEST(OutputSafetyTest, FullDiskLeavesTheEarlierLogWhole) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "full_disk");
    const std::string small = dir + "/small";
    fs::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here: " << std::strerror(errno);
    std::ofstream(small + "/s.log") << earlier_log;
    const outcome got =
        run_tool(dir, tool_rows::quiet({"-B", "1", "-E", "2000", "-l", "small/s.log"}));
    const std::string log = slurp(small + "/s.log");
    const std::vector<std::string> left = entries(small);
    ::umount2(small.c_str(), MNT_DETACH);
    EXPECT_EQ(got.status, 1) << got.err;
    EXPECT_NE(got.err.find("vantrel: could not write the log file 'small/s.log' (-l or LOGFILE): "
                           "No space left on device\n"),
              std::string::npos)
        << got.err;
    EXPECT_EQ(log, earlier_log);
    EXPECT_EQ(left, (std::vector<std::string>{"s.log"}));
}

// Two runs, one log: the second is refused while the first writes it, naming the path.
TEST(OutputSafetyTest, SecondRunOntoALogBeingWrittenIsRefused) {
    const scratch_dir root;
    const std::string first_dir = tool_rows::row_directory(root, "two_runs");
    tool_process::started first = tool_process::start_tool(first_dir, long_run());
    ASSERT_TRUE(log_opened(first, first_dir));
    launch second_err;
    second_err.stderr_name = "second.err";
    const outcome second =
        run_tool(first_dir, quiet("d.txt", {"-k", "1:0", "-l", "s.log"}), second_err);
    kill(first.pid, SIGKILL);
    tool_process::finish(first);
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_EQ(second.err,
              "vantrel: the log file 's.log' (-l or LOGFILE) is being written by another run; "
              "nothing was run\n");
}

// A run ended by a signal while its outputs are open: SIGTERM removes the temporary and
// names the log, which stays as it was; after SIGKILL the temporary stays behind, a file the
// next run did not make: it writes the log in place, names the temporary and leaves it.
TEST(OutputSafetyTest, RunEndedBySignalLeavesTheEarlierLogWhole) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "signals", {{"s.log", earlier_log}});
    const outcome got = run_tool(dir, long_run(), ended_once_open(dir, SIGTERM));
    EXPECT_EQ(got.status, 1) << got.err;
    EXPECT_EQ(got.err,
              "vantrel: ended by SIGTERM: the log file 's.log' (-l or LOGFILE) was not written\n");
    EXPECT_EQ(slurp(dir + "/s.log"), earlier_log);
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"d.txt", "s.log"}));

    run_tool(dir, long_run(), ended_once_open(dir, SIGKILL));
    EXPECT_EQ(slurp(dir + "/s.log"), earlier_log);
    const outcome next = run_tool(dir, quiet("d.txt", {"-k", "0:1", "-l", "s.log"}));
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.err.find("its temporary '.s.log.vantrel-part' is there already"),
              std::string::npos)
        << next.err;
    EXPECT_EQ(lines_of(slurp(dir + "/s.log")), 1u);
    EXPECT_EQ(entries(dir), (std::vector<std::string>{".s.log.vantrel-part", "d.txt", "s.log"}));
}

// Every signal whose default would end the run ends it as SIGTERM does: the temporary is
// removed, the log is named and stays as it was.
TEST(OutputSafetyTest, EveryEndingSignalLeavesNoTemporary) {
    const struct {
        int number;
        const char* name;
    } signals[] = {{SIGQUIT, "SIGQUIT"},     {SIGUSR1, "SIGUSR1"},        {SIGALRM, "SIGALRM"},
                   {SIGXCPU, "SIGXCPU"},     {SIGPROF, "SIGPROF"},        {SIGPWR, "SIGPWR"},
                   {SIGSTKFLT, "SIGSTKFLT"}, {SIGRTMIN + 2, "SIGRTMIN+2"}};
    const scratch_dir root;
    for (const auto& sig : signals) {
        const std::string dir = tool_rows::row_directory(root, sig.name, {{"s.log", earlier_log}});
        const outcome got = run_tool(dir, long_run(), ended_once_open(dir, sig.number));
        EXPECT_EQ(got.status, 1) << sig.name << ": " << got.err;
        EXPECT_EQ(got.err, std::string("vantrel: ended by ") + sig.name +
                               ": the log file 's.log' (-l or LOGFILE) was not written\n");
        EXPECT_EQ(slurp(dir + "/s.log"), earlier_log) << sig.name;
        EXPECT_EQ(entries(dir), (std::vector<std::string>{"d.txt", "s.log"})) << sig.name;
    }
}

// A run ended by a signal while its layout program writes a rendered drawing ends the
// program too: nothing makes the drawing again once the run is gone.
TEST(OutputSafetyTest, RunEndedDuringALayoutLeavesNoTemporary) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(
        root, "ended_during_layout",
        {{"d.txt", tool_rows::drawn_series},
         {"layout.sh",
          "#!/bin/sh\necho $$ > layout.pid\nsleep 60\nfor a; do o=$a; done\necho late > "
          "\"$o\"\n"},
         {"dot.cfg", "#DOT_PROG\n./layout.sh\n"}});
    fs::permissions(dir + "/layout.sh", fs::perms::owner_all);
    tool_process::started run = tool_process::start_tool(dir, quiet("d.txt", {"-k", "0:1", "-a"}));
    // The program has started once it wrote its number.
    ASSERT_TRUE(appeared(run, dir + "/layout.pid"));
    std::string pid;
    while ((pid = slurp(dir + "/layout.pid")).empty() || pid.back() != '\n')
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(run.pid, SIGTERM);
    const outcome got = tool_process::finish(run);
    EXPECT_EQ(got.status, 1) << got.err;
    EXPECT_EQ(got.err,
              "vantrel: ended by SIGTERM: the rendered drawing 'model_0_1_DEL_1.png' was not "
              "written\n");
    // The run ended the program before its own end.
    EXPECT_NE(::kill(std::stoi(pid), 0), 0);
    fs::remove(dir + "/layout.pid");
    EXPECT_EQ(entries(dir),
              (std::vector<std::string>{"d.txt", "dot.cfg", "layout.sh", "model_0_1_DEL_1.dot"}));
}

// An output that only an open tells cannot be written is refused before the run, as an
// unwritable one is: an append-only log (which no rename may replace) and the terminal of a
// run that has none.
TEST(OutputSafetyTest, OutputThatCannotBeOpenedIsRefusedBeforeTheRun) {
    const scratch_dir root;
    {
        const std::string dir =
            tool_rows::row_directory(root, "append_only", {{"s.log", earlier_log}});
        const int fd = ::open((dir + "/s.log").c_str(), O_RDONLY);
        int flags = 0;
        const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= FS_APPEND_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (set) {
            tool_rows::run_row(
                "append_only", dir, tool_rows::quiet({"-d", "1", "-l", "s.log"}),
                {1,
                 "vantrel: cannot write the log file 's.log' (-l or LOGFILE): Operation "
                 "not permitted; nothing was run\n"});
            flags &= ~FS_APPEND_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
    }
    // Only where the tests themselves have no terminal, as under CI.
    const int tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) {
        ::close(tty);
    } else if (errno == ENXIO) {
        const std::string dir = tool_rows::row_directory(root, "no_terminal");
        tool_rows::run_row(
            "no_terminal", dir, tool_rows::quiet({"-d", "1", "-l", "/dev/tty"}),
            {1,
             "vantrel: cannot write the log file '/dev/tty' (-l or LOGFILE): No such "
             "device or address; nothing was run\n"});
    }
}

// Under a small address space the threads cannot start: the thread check refuses the run,
// or, where it passes and the parallel runtime then fails, the runtime ends the process
// through exit inside the run. Either way the log is named, the earlier one stays whole and
// no temporary is left.
TEST(OutputSafetyTest, RuntimeExitInsideTheRunLeavesNoTemporary) {
#ifdef VANTREL_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
    const scratch_dir root;
    const std::string dir =
        tool_rows::row_directory(root, "runtime_exit", {{"s.log", earlier_log}});
    launch how;
    how.address_space = 60ull << 20;
    how.threads = 8;
    const outcome got = run_tool(dir, tool_rows::quiet({"-B", "1", "-E", "8", "-l", "s.log"}), how);
    EXPECT_EQ(got.status, 1) << got.err;
    const bool refused = got.err.find("vantrel: the loop cannot start its 8 threads") == 0;
    const bool ended = got.err.find(
                           "vantrel: the run ended early: the log file 's.log' "
                           "(-l or LOGFILE) was not written\n") != std::string::npos;
    EXPECT_TRUE(refused || ended) << got.err;
    EXPECT_EQ(slurp(dir + "/s.log"), earlier_log);
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"d.txt", "s.log"}));
}

// A log replaced during the run by a link to the data file is replaced in turn: the data
// file is never written through the link.
TEST(OutputSafetyTest, LogReplacedByALinkToAnInputDuringTheRun) {
    const scratch_dir root;
    const std::string dir =
        tool_rows::row_directory(root, "replaced_by_a_link", {{"s.log", earlier_log}});
    const std::string data = slurp(dir + "/d.txt");
    tool_process::started run = tool_process::start_tool(dir, long_run("1000000"));
    ASSERT_TRUE(log_opened(run, dir));
    fs::remove(dir + "/s.log");
    fs::create_symlink("d.txt", dir + "/s.log");
    const outcome got = tool_process::finish(run);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(slurp(dir + "/d.txt"), data);
    EXPECT_FALSE(fs::is_symlink(dir + "/s.log"));
    EXPECT_EQ(lines_of(slurp(dir + "/s.log")), 1u);
}

// The check before the run makes no probe files: no entry of the directory is created and
// removed again, however many outputs the run writes there.
TEST(OutputSafetyTest, CheckMakesNoProbeFiles) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "no_probes");
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_DELETE), 0);
    const outcome got = run_tool(dir, quiet("d.txt", {"-l", "r.log", "-y", "1", "-Y", "g.txt", "-m",
                                                      "-J", "0", "-g", "-1", "-A", "1e7", "-a"}));
    char events[4096];
    const ssize_t n = read(watch, events, sizeof events);
    close(watch);
    EXPECT_EQ(got.status, 0) << got.err;
    std::vector<std::string> removed;
    for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        removed.push_back(e->len ? e->name : "");
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    EXPECT_EQ(removed, std::vector<std::string>{});
}

// Standard error appended to the data file ("2>> d.txt") is an output that is an input:
// the run is refused, and the refusal, which cannot go there, goes to standard output.
TEST(OutputSafetyTest, StandardErrorAppendedToTheDataFileIsRefused) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "stderr_is_the_data_file");
    launch how;
    how.stderr_name = "d.txt";
    how.stderr_append = true;
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    std::string said;
    std::thread reader([&] {
        char buf[512];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, n);
    });
    how.stdout_fd = out[1];
    const outcome got = run_tool(dir, quiet("d.txt", {"-k", "0:1", "-l", "r.log"}), how);
    close(out[1]);
    reader.join();
    close(out[0]);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(slurp(dir + "/d.txt"), two_series);
    EXPECT_EQ(said,
              "vantrel: the standard error '/dev/stderr' (the shell's redirection) is the data "
              "file 'd.txt' (-f); nothing was run\n");
}

}  // namespace
