// End-to-end rows of the whole-file write where it meets real systems: renames, truncating
// opens or locks refused by the file system, sticky and read-only directories, a directory
// replaced during the run, a small stack, signals on any thread, standard streams in append
// mode, long names, and inputs that are descriptors. Every output comes out complete, or the
// run says where its complete bytes are kept, and no temporary is ever left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/address_sanitizer.h"
#include "tests/driver/tool_process.h"
#include "tests/driver/tool_rows.h"
#include "tests/fs_fault.h"
#include "tests/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tool_process::launch;
using tool_process::outcome;
using tool_process::slurp;
using tool_rows::any_contents;
using tool_rows::any_err;
using tool_rows::joined;

// `data` of 1s and 3s over the boundary 0: each 1 becomes -1 and each 3 becomes 1.
std::string signed_of(const std::string& data) {
    return std::regex_replace(std::regex_replace(data, std::regex("\\b1\\b"), "-1"),
                              std::regex("\\b3\\b"), "1");
}
const std::string signed_series = signed_of(tool_rows::drawn_series);

// A quiet run over the two series of d.txt at delays 1 to `delays`, then `more`.
std::vector<std::string> run_of(int delays, const std::vector<std::string>& more) {
    return tool_rows::quiet(joined({"-B", "1", "-E", std::to_string(delays)}, more));
}

// One output of a run over two series, written under the path prefix `at` ("", "s/"), and
// what it is when complete after a run of `delays` delays.
struct output_kind {
    std::string name;
    std::function<std::vector<std::string>(const std::string& at)> args;
    std::function<tool_rows::files(const std::string& at, int delays)> complete;
};

// A log line per record: source, target and delay, then the record's values.
std::string log_of(int delays) {
    return "([0-9]+ [0-9]+ [0-9]+ [^\\n]*\\n){" + std::to_string(2 * delays) + "}";
}

// The JSON model file with a member per record, each an object without nested objects.
std::string json_of(int delays) {
    const std::string member = R"("_[01]_[01]_DEL_[0-9]+\.mod":\{[^{}]*\})";
    return "\\{" + member + "(," + member + "){" + std::to_string(2 * delays - 1) + "}\\}\\n";
}

const output_kind log_file{"log",
                           [](const std::string& at) {
                               return std::vector<std::string>{"-l", at + "r.log"};
                           },
                           [](const std::string& at, int delays) {
                               return tool_rows::files{{at + "r.log", log_of(delays)}};
                           }};
const output_kind gamma_file{
    "gamma",
    [](const std::string& at) {
        return std::vector<std::string>{"-y", "1", "-Y", at + "g.txt"};
    },
    [](const std::string& at, int delays) {
        return tool_rows::files{
            {at + "g.txt", "(" + tool_rows::gamma_row(static_cast<std::size_t>(delays)) + "){2}"}};
    }};
// Every model passes, so that the file holds every record.
const output_kind json_model_file{"json",
                                  [](const std::string& at) {
                                      std::vector<std::string> args{"-m", "-g", "-1", "-A", "1e9"};
                                      if (!at.empty()) args.insert(args.end(), {"-w", at});
                                      return args;
                                  },
                                  [](const std::string& at, int delays) {
                                      return tool_rows::files{{at + "model.json", json_of(delays)}};
                                  }};
const output_kind text_model_files{
    "text_models",
    [](const std::string& at) {
        std::vector<std::string> args{"-m", "-J", "false", "-g", "-1", "-A", "1e9"};
        if (!at.empty()) args.insert(args.end(), {"-w", at});
        return args;
    },
    [](const std::string& at, int delays) {
        tool_rows::files models;
        for (int d = 1; d <= delays; ++d)
            for (const char* pair : {"0_1", "1_0"})
                models.push_back(
                    {at + "model_" + pair + "_DEL_" + std::to_string(d) + ".mod", "[\\s\\S]+"});
        return models;
    }};

// ---- the file system refuses a step of the whole write ----

struct fault_row {
    std::string faults;  // VANTREL_FS_FAULT
    const output_kind& output;
    std::string err;  // as tool_rows::expect_err takes it
};

// Where the file system refuses the rename, everywhere or only into place, or takes no
// locks, the output is written in place, complete, and the run says so.
TEST(WholeWriteTest, OutputsAreCompleteWhereTheFileSystemRefusesAStep) {
    const std::string in_place = "was written in place: its temporary could not replace it";
    const fault_row rows[] = {
        {"rename=EPERM", log_file, in_place},
        {"rename=EXDEV", log_file, in_place},
        {"rename=ENOSYS", log_file, in_place},
        {"rename=EPERM", gamma_file, in_place},
        {"rename=EXDEV", gamma_file, in_place},
        {"rename=ENOSYS", gamma_file, in_place},
        {"rename=EPERM", json_model_file, in_place},
        {"rename=EXDEV", json_model_file, in_place},
        {"rename=ENOSYS", json_model_file, in_place},
        {"rename-into-place=EPERM", log_file, in_place},
        {"rename-into-place=EPERM", gamma_file, in_place},
        {"rename-into-place=EPERM", json_model_file, in_place},
        {"rename-into-place=EPERM", text_model_files, in_place},
        // No lock, no second run detected: the run goes on.
        {"flock=ENOLCK", log_file, any_err},
        {"flock=ENOSYS", log_file, any_err},
        {"flock=ENOLCK", json_model_file, any_err},
    };
    const scratch_dir root;
    for (const fault_row& r : rows) {
        const std::string name = r.faults + "_" + r.output.name;
        const std::string dir = tool_rows::row_directory(root, name);
        launch how;
        how.env = fs_fault::environment(r.faults);
        tool_rows::run_row(name, dir, run_of(10, r.output.args("")),
                           {0, r.err, r.output.complete("", 10)}, how);
    }
}

// A run refused for a reason of its own, on a file system without locks, leaves no
// temporary, whichever of its outputs was opened first.
TEST(WholeWriteTest, RefusedRunWithoutLocksLeavesNoTemporary) {
    const struct {
        std::vector<std::string> args;
        std::string named;
    } rows[] = {
        {{"-l", "r.log", "-y", "1", "-Y", "no/g.txt"}, "'no/g.txt'"},
        {{"-l", "no/r.log", "-y", "1", "-Y", "g.txt"}, "'no/r.log'"},
        {{"-l", "r.log", "-m", "-w", "no/"}, "'no/model.json'"},
    };
    const scratch_dir root;
    int made = 0;
    for (const char* faults : {"flock=ENOLCK", "flock=ENOSYS"})
        for (const auto& r : rows) {
            const std::string name = std::string(faults) + " " + r.named;
            const std::string dir = tool_rows::row_directory(root, std::to_string(made++));
            launch how;
            how.env = fs_fault::environment(faults);
            // The refusal names the output at fault; the directory is left as it was.
            const outcome got = tool_rows::run_row(name, dir, run_of(2, r.args), {1, any_err}, how);
            EXPECT_NE(got.err.find(r.named), std::string::npos) << name << ": " << got.err;
        }
}

// The rename refused and writing in place refused too: the run fails, and the complete log
// is left in its temporary, which the message names.
TEST(WholeWriteTest, CompleteLogIsLeftInItsTemporaryWhereNeitherRenameNorWritingInPlaceWorks) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "kept");
    launch how;
    how.env = fs_fault::environment("rename-into-place=EPERM,trunc-open=EACCES");
    const outcome got = tool_process::run_tool(dir, run_of(10, {"-l", "r.log"}), how);
    EXPECT_EQ(got.status, 1) << got.err;
    tool_rows::expect_err("kept", "could not write the log file 'r.log' (-l or LOGFILE)", got.err);
    tool_rows::expect_err("kept",
                          "its complete contents are left in its temporary "
                          "'.r.log.vantrel-part'; move them away",
                          got.err);
    EXPECT_TRUE(std::regex_match(slurp(dir + "/.r.log.vantrel-part"), std::regex(log_of(10))));
    EXPECT_FALSE(fs::exists(dir + "/r.log"));
}

// ---- directories that refuse the rename ----

// Sets `how` to start the tool in `dir` as an unprivileged user; why that cannot be arranged
// here, or "" when it can.
std::string as_other_user(const std::string& dir, launch& how) {
    how.user = tool_process::other_user;
    return tool_process::other_user_reason(dir);
}

// A sticky directory holding another user's writable output (the test's own, the tool runs
// as an unprivileged user): the rename over it is refused, so the output is written in place.
TEST(WholeWriteTest, OtherUsersOutputInAStickyDirectoryIsWrittenInPlace) {
    const scratch_dir root;
    for (const output_kind* output : {&log_file, &gamma_file}) {
        const std::string dir = tool_rows::row_directory(root, output->name);
        launch how;
        const std::string reason = as_other_user(dir, how);
        if (!reason.empty()) GTEST_SKIP() << reason;
        const std::string sticky = dir + "/s";
        fs::create_directory(sticky);
        ::chmod(sticky.c_str(), 01777);
        const std::string file = output->complete("s/", 1).front().first;
        std::ofstream(dir + "/" + file) << "earlier\n";
        ::chmod((dir + "/" + file).c_str(), 0666);
        tool_rows::run_row("sticky " + output->name, dir, run_of(3, output->args("s/")),
                           {0, "written in place", output->complete("s/", 3)}, how);
    }
}

// A read-only directory of the running user: its own writable log is written in place; a
// log not there yet cannot be made, and the refusal blames the directory.
TEST(WholeWriteTest, ReadOnlyDirectoryTakesOnlyAnExistingLog) {
    const scratch_dir root;
    for (const bool log_exists : {true, false}) {
        const std::string name = log_exists ? "existing_log" : "no_log";
        const std::string dir = tool_rows::row_directory(root, name);
        launch how;
        const std::string reason = as_other_user(dir, how);
        if (!reason.empty()) GTEST_SKIP() << reason;
        const std::string ro = dir + "/ro";
        fs::create_directory(ro);
        if (log_exists) {
            std::ofstream(ro + "/r.log") << "earlier\n";
            ::chown((ro + "/r.log").c_str(), how.user, how.user);
        }
        ::chown(ro.c_str(), how.user, how.user);
        ::chmod(ro.c_str(), 0555);
        if (log_exists) {
            tool_rows::run_row(name, dir, run_of(3, log_file.args("ro/")),
                               {0, any_err, log_file.complete("ro/", 3)}, how);
        } else {
            const outcome got =
                tool_rows::run_row(name, dir, run_of(3, log_file.args("ro/")), {1, any_err}, how);
            for (const char* said : {"its directory '", "Permission denied", "; nothing was run"})
                EXPECT_NE(got.err.find(said), std::string::npos) << said << " in:\n" << got.err;
        }
        ::chmod(ro.c_str(), 0755);
    }
}

// The output directory moved away and made again during the run: the log is written into the
// directory its path names at the end, complete, and no temporary stays in either.
TEST(WholeWriteTest, OutputDirectoryReplacedDuringTheRun) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "replaced");
    fs::create_directory(dir + "/out");
    launch how;
    how.timeout_seconds = 60;
    how.during =
        tool_process::step{tool_process::exists(dir + "/out/.r.log.vantrel-part"), [dir](pid_t) {
                               fs::rename(dir + "/out", dir + "/out.old");
                               fs::create_directory(dir + "/out");
                           }};
    // About a second on one thread: the directory is replaced while the loop runs.
    const std::vector<std::string> args = {"-f", "d.txt", "-p", "2.5",  "-q",
                                           "-n", "30000", "-e", "0.05", "-B",
                                           "1",  "-E",    "2",  "-l",   "out/r.log"};
    tool_rows::run_row("replaced", dir, args, {0, any_err, {{"out/r.log", log_of(2)}}}, how);
    EXPECT_TRUE(fs::is_directory(dir + "/out.old")) << "the directory was not replaced";
}

// ---- limits and signals ----

// A small stack holds every writer: the run puts no large buffer there.
TEST(WholeWriteTest, SmallStackWritesEveryOutput) {
#ifdef VANTREL_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's frames do not fit the small stack";
#endif
    const scratch_dir root;
    for (const output_kind* output :
         {&log_file, &gamma_file, &json_model_file, &text_model_files}) {
        const std::string dir =
            tool_rows::row_directory(root, output->name, {{"d.txt", signed_series}});
        launch how;
        how.stack = 64 << 10;
        tool_rows::run_row(
            output->name, dir,
            joined({"-f", "d.txt", "-p", "0", "-B", "1", "-E", "1", "-q"}, output->args("")),
            {0, any_err, output->complete("", 1)}, how);
    }
}

// Three series of 60 values, 0s and 1s quantised at 0.5, from a fixed draw.
std::string three_series_of_60() {
    tool_rows::fixed_draws draws(20240501);  // a named seed: the same data in every run
    std::string data;
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < 60; ++i) data += draws.below(2) ? "1 " : "0 ";
        data += '\n';
    }
    return data;
}

// Whether `dir` holds an entry whose name holds ".mod".
bool holds_a_model(const std::string& dir) {
    std::error_code ignored;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ignored))
        if (e.path().filename().string().find(".mod") != std::string::npos) return true;
    return false;
}

// SIGTERM while the model files are renamed into place one by one, each rename slowed: the
// run ends once, the file in progress goes with it, and every model file there is whole.
TEST(WholeWriteTest, SignalWhileRecordFilesAreRenamedLeavesNoTemporary) {
    const scratch_dir root;
    const std::string dir =
        tool_rows::row_directory(root, "renames", {{"d.txt", three_series_of_60()}});
    fs::create_directory(dir + "/m");
    launch how;
    how.timeout_seconds = 120;
    how.env = fs_fault::environment("rename-delay-ms=20");
    const std::string models = dir + "/m";
    how.during = tool_process::send_signal([models] { return holds_a_model(models); });
    const outcome got = tool_process::run_tool(
        dir, {"-f", "d.txt", "-p", "0.5", "-q",    "-n", "1",  "-e", "0.05", "-B", "1",
              "-E", "100",   "-m", "-J",  "false", "-g", "-1", "-A", "1e9",  "-w", "m/"},
        how);
    EXPECT_EQ(got.status, 1) << got.err;
    tool_rows::expect_err("renames", "vantrel: ended by SIGTERM", got.err);
    const auto left = tool_rows::contents(models);
    tool_rows::expect_no_temporary("renames", left);
    for (const auto& [name, text] : left)
        EXPECT_TRUE(std::regex_search(text, std::regex("#GAMMA \\n[^\\n]+\\n$"))) << name;
}

// The count of `part` in `text`.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A run that takes minutes over the inferences `which` selects, writing the log at `log`;
// the rows end it.
std::vector<std::string> long_run(const std::string& log, const std::vector<std::string>& which = {
                                                              "-d", "1", "-k", "0:1"}) {
    return joined(joined({"-f", "d.txt", "-p", "2.5", "-q", "-n", "20000000", "-e", "0.05"}, which),
                  {"-l", log});
}

// The temporary of the output at `path`, in the usual form.
std::string temporary_of(const std::string& path) {
    const fs::path p(path);
    return (p.parent_path() / ("." + p.filename().string() + ".vantrel-part")).string();
}

// A log path too long for a fixed slot of the signal's list: the signal still names the log
// and removes its temporary.
TEST(WholeWriteTest, SignalNamesALogOfALongPath) {
    std::string nested;
    for (int i = 0; i < 4; ++i) nested += std::string(200, char('a' + i)) + "/";
    const std::string log = nested + std::string(1012 - nested.size(), 'l');
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "long_label");
    fs::create_directories(fs::path(dir + "/" + log).parent_path());
    launch how;
    how.timeout_seconds = 60;
    how.during = tool_process::send_signal(tool_process::exists(temporary_of(dir + "/" + log)));
    const outcome got = tool_process::run_tool(dir, long_run(log), how);
    EXPECT_EQ(got.status, 1) << got.err;
    const std::string said =
        "vantrel: ended by SIGTERM: the log file '" + log + "' (-l or LOGFILE) was not written\n";
    EXPECT_EQ(count_of(got.err, said), 1u) << got.err;
    tool_rows::expect_no_temporary("long_label", tool_rows::contents(dir));
}

// A pipe whose buffer is full, so that a write to it waits until the test reads; its read
// and write ends, both blocking.
std::pair<int, int> full_pipe() {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return {-1, -1};
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'x');
    while (::write(ends[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(ends[1], F_SETFL, 0);
    return {ends[0], ends[1]};
}

// Two SIGTERMs in a row, the second while the first is still being handled (its message
// waits on a full standard error): the run ends once and names the lost log once.
TEST(WholeWriteTest, TwoSignalsNameTheLostLogOnce) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "two_signals");
    const auto ends = full_pipe();
    const int read_end = ends.first, write_end = ends.second;
    ASSERT_GE(read_end, 0);
    std::atomic<bool> sent{false};
    launch how;
    how.threads = 4;
    how.timeout_seconds = 60;
    how.stderr_fd = write_end;
    how.during = tool_process::step{
        tool_process::exists(dir + "/.s.log.vantrel-part"), [&sent](pid_t tool) {
            std::this_thread::sleep_for(200ms);  // the loop's threads are running by then
            for (int i = 0; i < 2; ++i) {
                kill(tool, SIGTERM);
                std::this_thread::sleep_for(100ms);
            }
            sent = true;
        }};
    std::string said;
    std::thread reader([&] {
        while (!sent) std::this_thread::sleep_for(1ms);
        char piece[4096];
        for (ssize_t n; (n = ::read(read_end, piece, sizeof piece)) > 0;) said.append(piece, n);
    });
    // Both pairs at delays 1 to 4: eight inferences, so that the loop runs on four threads.
    const outcome got = tool_process::run_tool(dir, long_run("s.log", {"-B", "1", "-E", "4"}), how);
    ::close(write_end);
    sent = true;
    reader.join();
    ::close(read_end);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(count_of(said,
                       "vantrel: ended by SIGTERM: the log file 's.log' (-l or LOGFILE) was not "
                       "written\n"),
              1u)
        << said.substr(said.find_first_not_of('x'));
    tool_rows::expect_no_temporary("two_signals", tool_rows::contents(dir));
}

// ---- the chain's own faults ----

// Standard output a pipe that nobody reads, full: a thread of the loop blocks writing its
// record line, holding the stream. An ending signal still ends the run, at once.
TEST(WholeWriteTest, SignalEndsARunWhoseStandardOutputIsBlocked) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "blocked_stdout");
    const auto ends = full_pipe();
    ASSERT_GE(ends.first, 0);
    launch how;
    how.threads = 2;
    how.timeout_seconds = 60;  // a hang: the run would wait for the reader for good
    how.stdout_fd = ends.second;
    how.during =
        tool_process::step{tool_process::exists(dir + "/.s.log.vantrel-part"), [](pid_t tool) {
                               // The loop's lines are blocked by then.
                               std::this_thread::sleep_for(300ms);
                               kill(tool, SIGTERM);
                           }};
    const outcome got = tool_process::run_tool(dir, run_of(400, {"-v", "1", "-l", "s.log"}), how);
    ::close(ends.first);
    ::close(ends.second);
    EXPECT_EQ(got.status, 1) << got.err;
    EXPECT_EQ(count_of(got.err,
                       "vantrel: ended by SIGTERM: the log file 's.log' (-l or LOGFILE) "
                       "was not written\n"),
              1u)
        << got.err;
    tool_rows::expect_no_temporary("blocked_stdout", tool_rows::contents(dir));
}

// A symbolic link loop where a model file goes is an error of that file alone: it is named,
// and the other files are written.
TEST(WholeWriteTest, LinkLoopOnAModelFileIsAnErrorOfThatFile) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "link_loop");
    fs::create_directory(dir + "/m");
    fs::create_symlink("model_0_1_DEL_1.mod", dir + "/m/model_0_1_DEL_1.mod");
    const outcome got = tool_process::run_tool(dir, run_of(1, text_model_files.args("m/")));
    EXPECT_EQ(got.status, 1) << got.err;
    tool_rows::expect_err("link_loop",
                          "vantrel: could not write the model file 'm/model_0_1_DEL_1.mod' (-w "
                          "m/): Too many levels of symbolic links",
                          got.err);
    EXPECT_TRUE(fs::is_symlink(dir + "/m/model_0_1_DEL_1.mod"));
    EXPECT_TRUE(fs::is_regular_file(dir + "/m/model_1_0_DEL_1.mod"));
}

// A rendered drawing with another name (a hard link) goes in place: the layout program writes
// a rendering of its own, copied in once complete, so that both names get it; a run ended
// while the program runs leaves the user's file, under both names, as it was.
TEST(WholeWriteTest, DrawingInPlaceIsCopiedInFromACompleteRendering) {
    const scratch_dir root;
    for (const bool ended : {false, true}) {
        const std::string name = ended ? "ended" : "whole";
        const std::string dir = tool_rows::row_directory(
            root, name,
            {{"d.txt", tool_rows::drawn_series},
             {"layout.sh", std::string("#!/bin/sh\n") +
                               (ended ? "echo $$ > layout.pid\nsleep 60\n" : "") +
                               "for a; do o=$a; done\necho rendered > \"$o\"\n"},
             {"dot.cfg", "#DOT_PROG\n./layout.sh\n"},
             {"keep.png", "mine\n"}});
        fs::permissions(dir + "/layout.sh", fs::perms::owner_all);
        fs::create_hard_link(dir + "/keep.png", dir + "/model_0_1_DEL_1.png");
        launch how;
        how.timeout_seconds = 60;
        if (ended)
            how.during = tool_process::send_signal(tool_process::exists(dir + "/layout.pid"));
        const outcome got = tool_process::run_tool(dir, run_of(1, {"-k", "0:1", "-a"}), how);
        const std::string text = ended ? "mine\n" : "rendered\n";
        EXPECT_EQ(got.status, ended ? 1 : 0) << name << ": " << got.err;
        EXPECT_EQ(slurp(dir + "/keep.png"), text) << name;
        EXPECT_EQ(slurp(dir + "/model_0_1_DEL_1.png"), text) << name;
        EXPECT_EQ(fs::hard_link_count(dir + "/keep.png"), 2u) << name;
        fs::remove(dir + "/layout.pid");
        tool_rows::expect_no_temporary(name, tool_rows::contents(dir));
    }
}

// A log with another name goes in place; on a full disk the room for the new log cannot be
// had, so the earlier log stays whole under both names (mounting a small file system needs
// the right to, else the row is skipped).
TEST(WholeWriteTest, InPlaceWriteOnAFullDiskLeavesTheEarlierFileWhole) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "full_disk_in_place");
    const std::string small = dir + "/small";
    fs::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here: " << std::strerror(errno);
    std::string earlier;
    for (int i = 0; i < 20; ++i) earlier += "earlier line " + std::to_string(i) + "\n";
    std::ofstream(small + "/s.log") << earlier;
    fs::create_hard_link(small + "/s.log", small + "/other.log");
    const outcome got = tool_process::run_tool(dir, run_of(2000, {"-l", "small/s.log"}));
    const std::string log = slurp(small + "/s.log"), other = slurp(small + "/other.log");
    const auto left = tool_rows::contents(small);
    ::umount2(small.c_str(), MNT_DETACH);
    EXPECT_EQ(got.status, 1) << got.err;
    tool_rows::expect_err("full_disk_in_place",
                          "vantrel: could not write the log file 'small/s.log' (-l or LOGFILE): "
                          "No space left on device",
                          got.err);
    EXPECT_EQ(log, earlier);
    EXPECT_EQ(other, earlier);
    EXPECT_EQ(left.size(), 2u);
}

// ---- standard streams and names ----

// Standard error appended to the data file: nothing reaches it, not even the notice of -j
// on three series, which comes before the refusal.
TEST(WholeWriteTest, StandardErrorAppendedToTheDataFileLeavesItUnchanged) {
    const std::string data = signed_of(tool_rows::three_series);
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "stderr_onto_data", {{"d.txt", data}});
    launch how;
    how.stderr_name = "d.txt";
    how.stderr_append = true;
    const outcome got = tool_process::run_tool(
        dir, {"-f", "d.txt", "-p", "0", "-B", "1", "-E", "1", "-y", "1", "-j", "-q"}, how);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(slurp(dir + "/d.txt"), data);
}

// A log on a standard stream the shell opened in append mode is written after what the file
// held: the stream is written as it stands, never truncated or opened again.
TEST(WholeWriteTest, LogOnAStandardStreamInAppendModeKeepsTheEarlierText) {
    const std::string earlier = "earlier text\n";
    const scratch_dir root;
    for (const bool on_stderr : {false, true}) {
        const std::string name = on_stderr ? "stderr" : "stdout";
        const std::string dir = tool_rows::row_directory(root, name, {{"out.txt", earlier}});
        launch how;
        if (on_stderr) {
            how.stderr_name = "out.txt";
            how.stderr_append = true;
        } else {
            how.stdout_path = dir + "/out.txt";
            how.stdout_append = true;
        }
        const outcome got = tool_process::run_tool(dir, run_of(3, {"-l", "/dev/" + name}), how);
        EXPECT_EQ(got.status, 0) << name << ": " << got.err;
        const std::string text = slurp(dir + "/out.txt");
        ASSERT_EQ(text.rfind(earlier, 0), 0u) << name << ":\n" << text;
        // Standard error may hold the tool's notices besides.
        std::istringstream lines(text.substr(earlier.size()));
        std::size_t records = 0;
        for (std::string line; std::getline(lines, line);)
            records += std::regex_match(line, std::regex("[0-9]+ [0-9]+ [0-9]+ .*"));
        EXPECT_EQ(records, 6u) << name << ":\n" << text;
    }
}

// Model file names of 249 characters, whose temporaries need the shortened form, are
// written.
TEST(WholeWriteTest, LongModelFileNamesAreWritten) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "long_names");
    fs::create_directory(dir + "/m");
    const std::string prefix = "m/" + std::string(230, 'p');
    tool_rows::files models = text_model_files.complete(prefix, 1);
    ASSERT_EQ(fs::path(models.front().first).filename().string().size(), 249u);
    tool_rows::run_row("long_names", dir, run_of(1, text_model_files.args(prefix)),
                       {0, any_err, models});
}

// A record's file is whole or absent: a new model file cut by a file-size limit is removed,
// and one that was there stays as it was.
TEST(WholeWriteTest, RecordFileCutByAFileSizeLimitIsAbsent) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "records_cut");
    fs::create_directory(dir + "/m");
    tool_rows::write_files(dir, {{"m/model_1_0_DEL_1.mod", "earlier"}});
    launch how;
    how.file_size = 64;  // below any model file's size
    const outcome got = tool_process::run_tool(dir, run_of(1, text_model_files.args("m/")), how);
    EXPECT_EQ(got.status, 1) << got.err;
    EXPECT_FALSE(fs::exists(dir + "/m/model_0_1_DEL_1.mod")) << got.err;
    EXPECT_EQ(slurp(dir + "/m/model_1_0_DEL_1.mod"), "earlier");
    tool_rows::expect_no_temporary("records_cut", tool_rows::contents(dir + "/m"));
}

// Standard input a socket: the data file /dev/stdin is read through the descriptor, which
// cannot be opened by its name.
TEST(WholeWriteTest, DataOnASocketAsStandardInput) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "socket");
    launch how;
    how.stdin_bytes = tool_rows::two_series;
    how.stdin_socket = true;
    tool_rows::run_row("socket", dir,
                       {"-f", "/dev/stdin", "-p", "2.5", "-q", "-n", "1", "-e", "0.05", "-B", "1",
                        "-E", "3", "-l", "r.log"},
                       {0, any_err, {{"r.log", log_of(3)}}}, how);
}

}  // namespace
