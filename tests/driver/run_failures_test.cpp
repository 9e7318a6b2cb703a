// End-to-end rows of runs that must fail with status 1 and a message on standard error:
// malformed unsigned values, standard output that cannot be written, models that would
// share one name, work that cannot fit the machine, and memory that runs out.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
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
using tool_process::run_tool;
using tool_process::slurp;
using tool_rows::quiet;

struct failure_case {
    const char* name;
    std::vector<std::string> args;
    tool_rows::files files;   // written after d.txt (two_series)
    std::string stdout_path;  // empty: a file; else e.g. /dev/full
    std::string out;          // pattern of the whole standard output (when it is a file)
    std::string err;          // text standard error holds, as tool_rows::expect_err takes it
    int status;
    tool_rows::files written = {};  // files the run writes, each with a pattern of its contents
};

// Standard output of a parse error: its message, then the usage.
std::string usage_after(const std::string& message) {
    return "\n" + tool_rows::literally(message) + "\nUsage: " + tool_rows::any_contents;
}

const std::string depth_refused =
    "vantrel: evaluation depth 100 cannot run over an alphabet of 2 symbols";

std::vector<failure_case> cases() {
    const std::pair<std::string, std::string> names_alike{"n.txt", "A\nA\n"};
    return {
        // The parse error is reported and nothing runs.
        {"negative_delay_end",
         quiet({"-k", "", "-E", "-1"}),
         {},
         "",
         usage_after("the argument ('-1') for option '--delay-end' is invalid"),
         "; nothing was run",
         1},
        {"negative_delay_beg",
         quiet({"-k", "", "-B", "-1"}),
         {},
         "",
         usage_after("the argument ('-1') for option '--delay-beg' is invalid"),
         "; nothing was run",
         1},
        {"negative_delay",
         quiet({"-k", "", "-d", "-2"}),
         {},
         "",
         usage_after("the argument ('-2') for option '--delay' is invalid"),
         "; nothing was run",
         1},
        {"negative_repeats",
         quiet({"-k", "", "-n", "-1"}),
         {},
         "",
         usage_after("the argument ('-1') for option '--num' is invalid"),
         "; nothing was run",
         1},
        {"negative_depth",
         quiet({"-k", "", "-b", "-1"}),
         {},
         "",
         usage_after("the argument ('-1') for option '--evaldepth' is invalid"),
         "; nothing was run",
         1},
        {"negative_data_length",
         quiet({"-k", "", "-L", "-1"}),
         {},
         "",
         usage_after("the argument ('-1') for option '--data_length' is invalid"),
         "; nothing was run",
         1},
        {"gamma_table_to_a_full_device",
         quiet({"-k", "0:1", "-d", "1", "-y", "1"}),
         {},
         "/dev/full",
         "",
         "vantrel: standard output failed: the gamma table was not written to it",
         1},
        {"gamma_table_and_progress_bar_to_a_full_device",
         {"-f", "d.txt", "-p", "2.5", "-n", "1", "-e", "0.05", "-k", "0:1", "-d", "1", "-y", "1"},
         {},
         "/dev/full",
         "",
         "vantrel: standard output failed: the progress bar and the gamma table were not written "
         "to it",
         1},
        {"scalar_direction_to_a_full_device",
         quiet({"-d", "1", "-j"}),
         {},
         "/dev/full",
         "",
         "vantrel: standard output failed: the scalar direction value was not written to it",
         1},
        {"record_lines_to_a_full_device",
         quiet({"-d", "1", "-v", "1"}),
         {},
         "/dev/full",
         "",
         "vantrel: standard output failed: the record lines were not written to it",
         1},
        {"usage_to_a_full_device",
         {"-h"},
         {},
         "/dev/full",
         "",
         "could not write standard output",
         1},
        {"gamma_file_on_a_full_device",
         quiet({"-d", "1", "-y", "1", "-Y", "/dev/full"}),
         {},
         "",
         "",
         "vantrel: could not write the gamma file '/dev/full' (-Y): No space left on device",
         1},
        {"text_models_of_series_named_alike",
         quiet({"-d", "1", "-N", "n.txt", "-m", "-J", "0", "-g", "-1", "-A", "1e7"}),
         {names_alike},
         "",
         "",
         "vantrel: the model file 'model_A_A_DEL_1.mod' of series 0 to 1 at delay 1 (no -w: the "
         "working directory) is the model file 'model_A_A_DEL_1.mod' of series 1 to 0 at delay 1",
         1},
        {"json_models_of_series_named_alike",
         quiet({"-d", "1", "-N", "n.txt", "-m", "-g", "-1", "-A", "1e7"}),
         {names_alike},
         "",
         "",
         "vantrel: the models of series 1 to 0 at delay 1 and of series 0 to 1 at delay 1 would "
         "be one member '_A_A_DEL_1.mod' of the model file 'model.json'",
         1},
        {"json_models_of_names_alike_once_written",
         quiet({"-d", "1", "-N", "n.txt", "-m", "-g", "-1", "-A", "1e7"}),
         {{"n.txt", "A\xff\nA\xfe\n"}},
         "",
         "",
         "vantrel: the models of series 1 to 0 at delay 1 and of series 0 to 1 at delay 1 would "
         "be one member",
         1},
        {"depth_beyond_memory",
         quiet({"-k", "0:1", "-d", "1", "-y", "1", "-b", "100"}),
         {},
         "",
         "",
         depth_refused,
         1},
        // The key EVALUATION_DEPTH wins over the option, and is checked alike.
        {"depth_key_beyond_memory",
         quiet({"-k", "0:1", "-d", "1", "-y", "1"}),
         {{"g_config.cfg", "#EVALUATION_DEPTH\n100\n"}},
         "",
         "",
         depth_refused,
         1},
        // The key's conversion would wrap -1 round to 4294967295: it is refused as written.
        {"depth_key_minus_one",
         quiet({"-k", "0:1", "-d", "1", "-y", "1"}),
         {{"g_config.cfg", "#EVALUATION_DEPTH\n-1\n"}},
         "",
         "",
         "vantrel: g_config.cfg:2: EVALUATION_DEPTH '-1': expected an unsigned whole number",
         1},
        // The refusal ends with what makes the count and where it is set; the memory between
        // is the machine's.
        {"delay_range_beyond_memory",
         quiet({"-k", "0:1", "-B", "1", "-E", "4294967295"}),
         {},
         "",
         "",
         " of memory; delays 1 to 4294967295 (-B/-E, -d or OFFSET_MIN/OFFSET_MAX) over 1 pair",
         1},
        {"delay_key_beyond_memory",
         quiet({"-k", "0:1"}),
         {{"g_config.cfg", "#OFFSET_MAX\n4294967295\n"}},
         "",
         "",
         "vantrel: the run's 4294967295 inferences cannot be held",
         1},
        // Refused only where it cannot fit: a moderate depth still runs.
        {"depth_that_fits",
         quiet({"-k", "0:1", "-d", "1", "-y", "1", "-b", "8"}),
         {},
         "",
         tool_rows::one_gamma_row,
         "",
         0},
    };
}

// `count` series of `length` symbols below `letters`, one per line.
struct series_block {
    int count;
    int length;
    std::uint32_t letters;
};

// A quick inference of symbolic d.txt at delay 1 and depth 1 of the pairs `key`, `repeats`
// times over.
std::vector<std::string> symbolic_run(const std::string& repeats, const std::string& key) {
    return {"-f", "d.txt", "-T", "symbolic", "-q", "-n", repeats, "-e", "0.05",
            "-k", key,     "-d", "1",        "-y", "1",  "-b",    "1"};
}

class RunFailuresTest : public ::testing::Test {
protected:
    std::string make_dir(const std::string& name) const {
        const std::string dir = root_.file(name);
        std::filesystem::create_directory(dir);
        return dir;
    }
    // A directory whose d.txt holds the blocks of series in turn, drawn from one fixed
    // sequence, so that every run reads the same data.
    std::string random_series_dir(const std::string& name,
                                  const std::vector<series_block>& blocks) const {
        const std::string dir = make_dir(name);
        std::ofstream data(dir + "/d.txt");
        tool_rows::fixed_draws draws(12345);
        for (const series_block& b : blocks)
            for (int s = 0; s < b.count; ++s) {
                for (int i = 0; i < b.length; ++i) data << draws.below(b.letters) << ' ';
                data << '\n';
            }
        return dir;
    }
    scratch_dir root_;
};

TEST_F(RunFailuresTest, Rows) {
    for (const failure_case& c : cases()) {
        const std::string dir = tool_rows::row_directory(root_, c.name, c.files);
        launch how;
        how.stdout_path = c.stdout_path;
        const outcome got =
            tool_rows::run_row(c.name, dir, c.args, {c.status, c.err, c.written}, how);
        EXPECT_TRUE(std::regex_match(got.out, std::regex(c.out))) << c.name << "\nstdout:\n"
                                                                  << got.out;
    }
}

// Twenty million values need at least 80 MB as symbols alone; under a 64 MB address space
// the allocation fails, and the tool says so instead of aborting.
TEST_F(RunFailuresTest, AllocationFailureIsAMessageAndStatusOne) {
#ifdef VANTREL_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
    const std::string dir = make_dir("out_of_memory");
    {
        std::ofstream data(dir + "/big.txt");
        for (int i = 0; i < 20000000; ++i) data << (i % 3 ? "1 " : "4 ");
        data << '\n';
    }
    launch how;
    how.address_space = 64ull << 20;
    const outcome got = run_tool(dir, {"-f", "big.txt", "-p", "2.5", "-q", "-k", ""}, how);
    EXPECT_EQ(got.status, 1) << got.err;
    // The reader names its own file when the data outgrow memory; later stages end with
    // the general out-of-memory message. Either is a refusal: the loop had not started.
    EXPECT_NE(got.err.find("memory"), std::string::npos) << got.err;
    EXPECT_NE(got.err.find("; nothing was run\n"), std::string::npos) << got.err;
}

// A depth-22 norm over two letters is beyond the flat word counts and takes about 3.7 GB
// in the word tables, which fits the machine's memory but not a 200 MB address space: the
// address-space limit bounds the usable memory, so the run is refused before the loop.
TEST_F(RunFailuresTest, AddressSpaceLimitRefusesWhatCannotFitBeforeTheLoop) {
#ifdef VANTREL_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
    const std::string dir = tool_rows::row_directory(root_, "beyond_the_address_space");
    launch how;
    how.address_space = 200ull << 20;
    const outcome got = run_tool(dir, quiet({"-k", "0:1", "-d", "1", "-y", "1", "-b", "22"}), how);
    EXPECT_EQ(got.status, 1) << got.err;
    // What the process maps already is not left to the norm, so the bound depends on the build.
    EXPECT_TRUE(std::regex_match(
        got.err, std::regex("vantrel: evaluation depth 22 cannot run over an alphabet of 2 "
                            "symbols: each norm enumerates about 2\\^22 words, and at most "
                            "[0-9]+ fit \\(1[0-9][0-9] MB of memory under the address-space "
                            "limit \\(ulimit -v\\) over 1 thread, about 480 bytes a word\\); "
                            "nothing was run\n")))
        << got.err;
    EXPECT_EQ(got.out, "");
}

// Two series of 2000 symbols over 50 letters, one inference each way on two threads: the
// inferences' estimate fits each thread's half of a 200 MB address space, but not beside the
// second thread's stack of 160 MB (OMP_STACKSIZE), which the check counts: the run is
// refused before the loop, naming the limit, instead of running out of memory inside it.
TEST_F(RunFailuresTest, ThreadStacksCountAgainstTheAddressSpace) {
#ifdef VANTREL_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
    const std::string dir =
        random_series_dir("thread_stacks_in_the_address_space", {{2, 2000, 50}});
    launch how;
    how.address_space = 200ull << 20;
    how.threads = 2;
    how.env = {"OMP_STACKSIZE=160M"};
    const outcome got = run_tool(dir, symbolic_run("1", "0:1|1:0"), how);
    EXPECT_EQ(got.status, 1) << got.err;
    EXPECT_NE(got.err.find(" symbols over 2000 values: one inference takes up to "),
              std::string::npos)
        << got.err;
    EXPECT_NE(got.err.find(" of memory under the address-space limit (ulimit -v); nothing was "
                           "run\n"),
              std::string::npos)
        << got.err;
}

// The series of the example over four delays on eight threads, under address-space limits
// from 70 to 400 MB: each thread's first allocation made an arena of its own, 64 MiB of
// address space that the check did not count, and the run ran out of memory inside the loop.
// Now each run either writes its log or is refused before the loop, naming the limit (its
// stacks alone fill the smallest).
TEST_F(RunFailuresTest, EightThreadsUnderAnAddressSpaceLimitFitOrAreRefused) {
#ifdef VANTREL_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
    const std::string data = slurp(std::string(VANTREL_SOURCE_DIR) + "/examples/coupled.dat");
    for (const rlim_t megabytes : {70, 150, 300, 400}) {
        const std::string row = "address_space_of_" + std::to_string(megabytes) + "_MB";
        const std::string dir = tool_rows::row_directory(root_, row, {{"d.txt", data}});
        launch how;
        how.address_space = megabytes * 1000000;
        how.threads = 8;
        const outcome got = run_tool(
            dir, {"-f", "d.txt", "-p", "0", "-B", "1", "-E", "4", "-q", "-l", "r.log"}, how);
        if (got.status == 0) {
            EXPECT_EQ(got.err, "") << row;
            EXPECT_NE(slurp(dir + "/r.log"), "") << row;
            continue;
        }
        EXPECT_EQ(got.status, 1) << row;
        EXPECT_NE(got.err.find(" (ulimit -v)"), std::string::npos) << row << "\n" << got.err;
        EXPECT_NE(got.err.find("; nothing was run\n"), std::string::npos) << row << "\n" << got.err;
        EXPECT_FALSE(std::filesystem::exists(dir + "/r.log")) << row;
    }
}

// A user id with no process on the machine and no passwd entry, drawn at random from the ids
// this namespace maps below 2^31 (so that two runs of the test at once do not meet on one);
// 0 when none is found. A process-count limit on it counts only what the test starts.
uid_t unused_user() {
    std::vector<std::pair<uid_t, uid_t>> mapped;  // first and last id of each mapped range
    std::ifstream map("/proc/self/uid_map");
    for (unsigned long long inside, outside, count; map >> inside >> outside >> count;) {
        const unsigned long long last = std::min(inside + count - 1, 0x7ffffffeull);
        if (count > 0 && inside <= last)
            mapped.push_back(
                {static_cast<uid_t>(std::max(inside, 1ull)), static_cast<uid_t>(last)});
    }
    std::set<uid_t> running;  // real, effective, saved and file system ids of every process
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Uid:", 0) == 0) {
                std::istringstream ids(line.substr(4));
                for (uid_t id; ids >> id;) running.insert(id);
            }
    }
    std::mt19937_64 draw(std::random_device{}());
    for (int tries = 0; tries < 1000 && !mapped.empty(); ++tries) {
        const auto& range = mapped[draw() % mapped.size()];
        const uid_t id =
            range.first + static_cast<uid_t>(draw() % (range.second - range.first + 1ull));
        if (!running.count(id) && !getpwuid(id)) return id;
    }
    return 0;
}

// A user who may run 8 processes and runs one already (the runner between the test and the
// tool) cannot start the tool's eight threads: the team is started before the outputs are
// planned, so the runtime's own line is followed by a refusal and the directory is left as
// it was, where the loop's start once failed with the log's temporary open. The limit counts
// every process of the user, so the runner takes a user id nothing else has; only root can.
TEST_F(RunFailuresTest, ThreadsTheSystemCannotStartAreRefusedBeforeTheRun) {
    if (getuid() != 0) GTEST_SKIP() << "only root can take a user id of no other process";
    const uid_t user = unused_user();
    if (user == 0) GTEST_SKIP() << "no unused user id was found";
    const std::string dir = tool_rows::row_directory(root_, "threads_beyond_the_user_processes");
    const std::map<std::string, std::string> before = tool_rows::contents(dir);
    namespace fs = std::filesystem;
    for (const std::string& d : {root_.path(), dir})
        fs::permissions(d, fs::perms::all, fs::perm_options::add);
    const pid_t runner = fork();
    if (runner == 0) {
        const rlimit processes{8, 8};
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(125);
        if (setrlimit(RLIMIT_NPROC, &processes) != 0) _exit(125);
        launch how;
        how.threads = 8;
#ifdef VANTREL_ADDRESS_SANITIZER
        // The leak check at exit starts a thread of its own, which the limit refuses too.
        const char* given = std::getenv("ASAN_OPTIONS");
        how.env = {"ASAN_OPTIONS=" + std::string(given ? given : "") + ":detect_leaks=0"};
#endif
        _exit(run_tool(dir, quiet({"-B", "1", "-E", "8", "-l", "r.log"}), how).status & 0x7f);
    }
    int wstatus = 0;
    ASSERT_EQ(waitpid(runner, &wstatus, 0), runner);
    ASSERT_TRUE(WIFEXITED(wstatus));
    if (WEXITSTATUS(wstatus) == 125)
        GTEST_SKIP() << "the process limit cannot be arranged for user " << user;
    const std::string err = slurp(dir + "/.stderr");
    EXPECT_EQ(WEXITSTATUS(wstatus), 1) << "user " << user << "\n" << err;
    const std::string refusal =
        "\nvantrel: the loop cannot start its 8 threads (OMP_NUM_THREADS, at most one an "
        "inference): the system refused the parallel runtime a thread (its line above says why); "
        "nothing was run\n";
    EXPECT_TRUE(err.size() > refusal.size() &&
                err.compare(err.size() - refusal.size(), refusal.size(), refusal) == 0)
        << err;
    EXPECT_EQ(tool_rows::contents(dir), before);
}

// Twelve inferences with OMP_NUM_THREADS=80000: the loop starts twelve threads, not as
// many as the runtime was asked for (more than the system holds, whose start crashed
// inside the runtime), and writes the whole gamma table of the six pairs over two delays.
TEST_F(RunFailuresTest, NoMoreThreadsThanInferencesAreStarted) {
    const std::string dir = tool_rows::row_directory(root_, "threads_beyond_the_inferences",
                                                     {{"d.txt", tool_rows::three_series}});
    launch how;
    how.threads = 80000;
    how.timeout_seconds = 60;
    const outcome got = run_tool(dir, quiet({"-k", ":", "-B", "1", "-E", "2", "-y", "1"}), how);
    EXPECT_EQ(got.status, 0) << "(-1: killed or crashed)\n" << got.err;
    const std::string number = "[0-9][0-9.e+-]* ";
    const std::string row = number + number + "\n";
    EXPECT_TRUE(std::regex_match(got.out, std::regex("(" + row + "){6}"))) << got.out;
    EXPECT_EQ(tool_rows::without_unselected(got.err), "");
}

// Eight threads of 1 GiB stacks each cannot start in a 4 GiB address space: the run is
// refused before the loop with the reason, instead of the runtime's own fatal exit.
TEST_F(RunFailuresTest, ThreadsWhoseStacksCannotBeMappedAreRefused) {
#ifdef VANTREL_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
    const std::string dir =
        tool_rows::row_directory(root_, "thread_stacks_beyond_the_address_space");
    launch how;
    how.threads = 8;
    how.env = {"OMP_STACKSIZE=1G"};
    how.address_space = 4ull << 30;
    how.timeout_seconds = 60;
    const outcome got = run_tool(dir, quiet({"-k", "0:1", "-B", "1", "-E", "8", "-y", "1"}), how);
    EXPECT_EQ(got.status, 1) << got.err;
    EXPECT_EQ(got.err.rfind("vantrel: the loop cannot start its 8 threads (OMP_NUM_THREADS, at "
                            "most one an inference): their stacks of 1024.0 MiB each",
                            0),
              0u)
        << got.err;
    EXPECT_NE(got.err.find("below RLIMIT_AS (ulimit -v); nothing was run\n"), std::string::npos)
        << got.err;
    tool_rows::expect_named_lines("thread_stacks_beyond_the_address_space", got.err);
    EXPECT_EQ(got.out, "");
}

// Ten thousand series of three values: every pair over the ten delays makes about 10^9
// records, which no memory holds. They are counted from the selector before the 10^8 pairs
// are made, so the refusal comes within a 256 MiB address space, where the pairs cannot be
// made: at 4 bytes a pair, less than any list of them takes, they need 400 MB (they took
// 16 s and 2.6 GB first). Made before the count, they would end the run out of memory.
TEST_F(RunFailuresTest, RecordsOfManySeriesAreRefusedBeforeThePairsAreMade) {
#ifdef VANTREL_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
    const std::string dir = make_dir("records_of_ten_thousand_series");
    {
        std::ofstream data(dir + "/d.txt");
        for (int i = 0; i < 10000; ++i) data << "1 3 3\n";
    }
    launch how;
    how.address_space = 256ull << 20;
    how.timeout_seconds = 60;
    const outcome got = run_tool(dir, quiet({"-k", ":", "-y", "1"}), how);
    EXPECT_EQ(got.status, 1) << got.err;
    EXPECT_EQ(got.err.rfind("vantrel: the run's 999900000 inferences cannot be held", 0), 0u)
        << got.err;
    EXPECT_NE(got.err.find("; delays 1 to 10 (-B/-E, -d or OFFSET_MIN/OFFSET_MAX) over 99990000 "
                           "pairs; nothing was run\n"),
              std::string::npos)
        << got.err;
    EXPECT_EQ(got.out, "");
}

// Two series of 2000 values drawn from 4000 letters (about 1570 of them in use), one
// inference at depth 1: its derivative table may take over 100 GB (a state for about every
// value, each with a count of every target letter for every source letter), which the
// estimate bounds, so an 8 GB address space refuses it before the loop. The check took it for
// about 5 GB, and the run grew for most of a minute until it ran out of memory.
TEST_F(RunFailuresTest, ALargeAlphabetIsRefusedAtOnceUnderAMemoryLimit) {
#ifdef VANTREL_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
    const std::string dir = random_series_dir("large_alphabet_under_a_limit", {{2, 2000, 4000}});
    launch how;
    how.address_space = 8000000ull << 10;
    how.timeout_seconds = 30;
    const outcome got = run_tool(dir, symbolic_run("1", "0:1"), how);
    EXPECT_EQ(got.status, 1) << got.err;
    EXPECT_NE(got.err.find("vantrel: a target series of "), std::string::npos) << got.err;
    EXPECT_NE(got.err.find(" symbols over 2000 values: one inference takes up to "),
              std::string::npos)
        << got.err;
    EXPECT_NE(
        got.err.find("of memory under the address-space limit (ulimit -v); nothing was run\n"),
        std::string::npos)
        << got.err;
    tool_rows::expect_named_lines("large_alphabet_under_a_limit", got.err);
    EXPECT_EQ(got.out, "");
}

}  // namespace
