// End-to-end rows over every input file the tool takes: the same bytes given as a regular
// file, through a pipe on standard input (/dev/stdin) and through a named pipe give the
// same run: status, standard output, standard error and every file written. A stream is
// read no further than its reader needs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/driver/tool_process.h"
#include "tests/driver/tool_rows.h"
#include "tests/scratch_dir.h"

namespace {

using tool_process::fifo_feed;
using tool_process::launch;
using tool_process::outcome;
using tool_process::run_tool;

// Two series of `n` values, one per line, from a fixed linear congruential sequence: each
// value is below 0.5 or above it at random, and the second series is above 0.5 exactly
// where the first was two steps earlier. Split at 0.5, the second series is the first
// delayed by 2, which every run finds with the same gamma whatever its random draws.
std::string coupled_series(std::size_t n) {
    tool_rows::fixed_draws draws(20240601);
    auto value = [&draws](bool high) {
        return "0." + std::to_string((high ? 6 : 1) + draws.below(4)) + " ";
    };
    std::vector<bool> high(n);
    for (std::size_t i = 0; i < n; ++i) high[i] = draws.below(2) == 1;
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += value(high[i]);
    text += "\n";
    for (std::size_t i = 0; i < n; ++i) text += value(i < 2 ? draws.below(2) == 1 : high[i - 2]);
    return text + "\n";
}

// How the input under test reaches the tool.
enum class way { regular_file, standard_input, named_pipe };

const char* way_name(way w) {
    switch (w) {
        case way::regular_file:
            return "regular file";
        case way::standard_input:
            return "/dev/stdin";
        case way::named_pipe:
            return "named pipe";
    }
    return "";
}

using files = std::map<std::string, std::string>;

// One input file under test. "@" in the arguments and in the other inputs' text stands for
// its path. Every row runs one tolerance (-e or a one-value sweep), one repeat and delays 1
// to 3 of coupled_series, where gamma is exact whatever the random draws: 1 at delay 2, and
// 0 at delays 1 and 3, whose models have one state. (At delay 4 the 400 values give a model
// of five states, whose gamma depends on the start state drawn for its state weights.) So
// the runs compare exactly.
struct input_case {
    const char* name;
    std::string bytes;                 // the input under test
    std::vector<std::string> args;     // of the run
    files given;                       // the other inputs; d.txt unless given
    std::vector<std::string> made;     // files the run over the regular file must write
    const char* fixed_name = nullptr;  // the input's name when the tool finds it by name
};

// What a run leaves: its outcome and every file it wrote, each with the fields that depend
// on the clock-seeded tests (the automaton error) left out.
struct run_result {
    int status = -1;
    std::string out, err;
    files written;
};

// The text of a written file without the automaton error: the sixth field of a result log
// line, the value line under #ANNERR of a text model file.
std::string without_random_fields(const std::string& name, const std::string& text) {
    std::istringstream lines(text);
    std::string kept;
    bool skip_next = false;
    for (std::string line; std::getline(lines, line);) {
        if (skip_next) {
            skip_next = false;
            continue;
        }
        skip_next = line.rfind("#ANNERR", 0) == 0;
        if (name == "r.log") {
            std::istringstream fields(line);
            std::string field;
            line.clear();
            for (int i = 0; fields >> field; ++i)
                if (i != 5) line += field + " ";
        }
        kept += line + "\n";
    }
    return kept;
}

std::string with_path(std::string text, const std::string& path) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, path);
    return text;
}

// Every entry of the directory but the inputs, files without their random fields.
files written_files(const scratch_dir& dir, const std::set<std::string>& inputs) {
    files written;
    for (const auto& [name, text] : tool_rows::contents(dir.path()))
        if (!inputs.count(name)) written[name] = without_random_fields(name, text);
    return written;
}

// Runs the case with its input given the way `w` says.
run_result run_case(const input_case& c, way w) {
    const scratch_dir dir;
    const std::string name = c.fixed_name ? c.fixed_name : "in.txt";
    const std::string path = w == way::standard_input && !c.fixed_name ? "/dev/stdin" : name;
    files given = c.given.empty() ? files{{"d.txt", coupled_series(400)}} : c.given;
    std::set<std::string> inputs{name};
    for (const auto& [file, text] : given) {
        dir.write(file, with_path(text, path));
        inputs.insert(file);
    }
    launch how;
    how.timeout_seconds = 30;  // a reader waiting for a writer that is gone does not hang
    std::optional<fifo_feed> feed;
    switch (w) {
        case way::regular_file:
            dir.write(name, c.bytes);
            break;
        case way::standard_input:
            how.stdin_bytes = c.bytes;
            // A name the tool finds by itself reaches standard input through a link.
            if (c.fixed_name && symlink("/dev/stdin", dir.file(name).c_str()) != 0)
                ADD_FAILURE() << "symlink failed";
            break;
        case way::named_pipe:
            feed.emplace(dir.file(name), c.bytes);
            if (!feed->made()) ADD_FAILURE() << "mkfifo failed";
            break;
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(with_path(a, path));
    const outcome o = run_tool(dir.path(), args, how);
    return {o.status, o.out, o.err, written_files(dir, inputs)};
}

// The arguments of a quick quiet run of one pair, one repeat, one tolerance.
std::vector<std::string> quick(std::vector<std::string> more) {
    std::vector<std::string> args{"-k", "0:1", "-B", "1", "-E", "3", "-q", "-n", "1"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Driver keys and inference keys: delays 2 and 3 instead of the built-in 1 to 10; the sweep
// from 0.05 to 0.05 is one tolerance.
const std::string configuration =
    "#OFFSET_MIN\n2\n#OFFSET_MAX\n3\n#EPS_MIN_\n0.05\n#EPS_MAX_\n0.05\n"
    "#PRODUCE_LOG\n1\n#LOGFILE\nr.log\n";

std::vector<input_case> cases() {
    return {
        // Larger than a pipe's buffer and than the first read of a check.
        {"data_file",
         coupled_series(12000),
         quick({"-f", "@", "-p", "0.5", "-e", "0.05", "-y", "1", "-l", "r.log"}),
         {},
         {"r.log"}},
        {"partition_file",
         "0.5\n0.5\n",
         quick({"-f", "d.txt", "-P", "@", "-e", "0.05", "-y", "1", "-l", "r.log"}),
         {},
         {"r.log"}},
        // The names are in the model files' names. The thresholds pass the model of delay 2
        // alone, whatever its automaton error.
        {"names_file",
         "source\ntarget\n",
         quick({"-f", "d.txt", "-p", "0.5", "-N", "@", "-e", "0.05", "-m", "-J", "false", "-g",
                "0.5", "-A", "1e9", "-w", "m-", "-l", "r.log"}),
         {},
         {"r.log", "m-model_source_target_DEL_2.mod"}},
        {"key_file",
         "0:1\n",
         {"-f", "d.txt", "-p", "0.5", "-K", "@", "-B", "1", "-E", "3", "-q", "-n", "1", "-e",
          "0.05", "-y", "1", "-l", "r.log"},
         {},
         {"r.log"}},
        {"configuration_file",
         configuration,
         {"-c", "@", "-f", "d.txt", "-p", "0.5", "-k", "0:1", "-q", "-n", "1", "-y", "1"},
         {},
         {"r.log"}},
        {"default_configuration_file",
         configuration,
         {"-f", "d.txt", "-p", "0.5", "-k", "0:1", "-q", "-n", "1", "-y", "1"},
         {},
         {"r.log"},
         "g_config.cfg"},
        // The drawings are written, not rendered, and carry the style's colour.
        {"drawing_style_file",
         "#GRAPH_SIZE\n4,4\n#NODECOLOR\nred\n#GRAPH_TYPE\nNO_DOT\n",
         quick({"-c", "c.cfg", "-f", "d.txt", "-p", "0.5", "-e", "0.05", "-a", "-w", "m-"}),
         {{"c.cfg", "#DOT_CFG_X\n@\n"}, {"d.txt", coupled_series(400)}},
         {"m-model_0_1_DEL_2.dot"}},
    };
}

TEST(PipedInputsTest, PipesReadLikeRegularFiles) {
    for (const input_case& c : cases()) {
        SCOPED_TRACE(c.name);
        const run_result regular = run_case(c, way::regular_file);
        ASSERT_EQ(regular.status, 0) << regular.err;
        tool_rows::expect_err(c.name, "", regular.err);
        for (const std::string& file : c.made)
            EXPECT_EQ(regular.written.count(file), 1u) << file << " not written";
        for (const way w : {way::standard_input, way::named_pipe}) {
            SCOPED_TRACE(way_name(w));
            const run_result piped = run_case(c, w);
            EXPECT_EQ(piped.status, regular.status);
            EXPECT_EQ(piped.out, regular.out);
            EXPECT_EQ(tool_rows::without_unselected(piped.err),
                      tool_rows::without_unselected(regular.err));
            EXPECT_EQ(piped.written, regular.written);
        }
    }
}

// A named pipe at `path` that a thread fills with `block` over and over, from the moment a
// reader opens it until the reader is gone: a stream that no reader can read whole.
class endless_fifo {
public:
    endless_fifo(std::string path, std::string block) : path_(std::move(path)) {
        made_ = mkfifo(path_.c_str(), 0600) == 0;
        if (!made_) return;
        writer_ = std::thread([path = path_, block = std::move(block)] {
            sigset_t pipe_signal;  // a reader that is gone gives EPIPE, not the end of the test
            sigemptyset(&pipe_signal);
            sigaddset(&pipe_signal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
            const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
            }
            if (fd >= 0) close(fd);
        });
    }
    // A writer still waiting for a reader is let through; it then meets no reader and ends.
    ~endless_fifo() {
        if (!made_) return;
        const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) close(fd);
        writer_.join();
    }
    endless_fifo(const endless_fifo&) = delete;
    endless_fifo& operator=(const endless_fifo&) = delete;

    bool made() const { return made_; }

private:
    std::string path_;
    bool made_ = false;
    std::thread writer_;
};

// Rows of two symbols 0 and 1 in two columns, from a fixed linear congruential sequence.
std::string symbol_rows(std::size_t count) {
    tool_rows::fixed_draws draws(7);
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += std::to_string(draws.below(2)) + " " + std::to_string(draws.below(2)) + "\n";
    return text;
}

// The data length bounds what is read of the column layout: the run ends at once however long
// the stream goes on.
TEST(PipedInputsTest, StreamIsReadNoFurtherThanTheDataLength) {
    const scratch_dir dir;
    dir.write("col.cfg", "#DATA_DIR\ncolumn\n");
    const endless_fifo feed(dir.file("endless"), symbol_rows(4096));
    ASSERT_TRUE(feed.made());
    launch how;
    how.timeout_seconds = 20;
    const outcome o = run_tool(
        dir.path(),
        {"-f", "endless", "-c", "col.cfg", "-T", "symbolic", "-L", "1000", "-k", "0:1", "-B",
         "1",  "-E",      "1",  "-y",      "1",  "-q",       "-n", "1",    "-e", "0.05"},
        how);
    EXPECT_EQ(o.status, 0) << "-1: still reading when killed\n" << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(std::regex_match(o.out, std::regex(tool_rows::one_gamma_row))) << o.out;
}

}  // namespace
