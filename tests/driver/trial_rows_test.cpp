// End-to-end rows of faults found by trying the built tool on real systems. Each row fails on
// the build it was found on (5bf61b0): a temporary the run made is left behind, complete bytes
// are kept under the name the next run takes over, and a plain file named through /proc is
// cut by a file-size limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/driver/tool_process.h"
#include "tests/driver/tool_rows.h"
#include "tests/fs_fault.h"
#include "tests/scratch_dir.h"

namespace {

using tool_process::launch;
using tool_process::outcome;
using tool_rows::any_err;

// A quiet run over the two series of d.txt at delays 1 to `delays`, then `more`.
std::vector<std::string> run_of(int delays, const std::vector<std::string>& more) {
    return tool_rows::quiet(tool_rows::joined({"-B", "1", "-E", std::to_string(delays)}, more));
}

// A lock that fails with an error other than "not supported" refuses the run, which must
// then leave its directory as it was: no temporary of its own.
TEST(TrialRows, RefusedLockLeavesNoTemporary) {
    const scratch_dir root;
    for (const char* faults : {"flock=EIO", "flock=EACCES"}) {
        const std::string dir = tool_rows::row_directory(root, faults);
        launch how;
        how.env = fs_fault::environment(faults);
        tool_rows::run_row(faults, dir, run_of(2, {"-l", "r.log"}), {1, any_err}, how);
    }
}

// Neither the rename nor the write in place works, twice over: the second run's complete log
// must be kept under a name that is not of the temporary form, which the next run onto the
// log takes over.
TEST(TrialRows, SecondKeptLogIsNotUnderTheTemporaryName) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "kept twice");
    launch how;
    how.env = fs_fault::environment("rename-into-place=EPERM,trunc-open=EACCES");
    for (int run = 1; run <= 2; ++run) {
        const outcome got = tool_process::run_tool(dir, run_of(2, {"-l", "r.log"}), how);
        EXPECT_EQ(got.status, 1) << got.err;
        const std::string kept_in = "its complete contents are kept in '";
        const std::size_t at = got.err.find(kept_in);
        ASSERT_NE(at, std::string::npos) << got.err;
        const std::size_t from = at + kept_in.size();
        const std::string kept = got.err.substr(from, got.err.find('\'', from) - from);
        EXPECT_FALSE(tool_rows::temporary_name(kept)) << "run " << run << ": " << got.err;
    }
}

// A log named through the working directory's /proc link is a plain file: a file-size limit
// leaves its earlier contents whole.
TEST(TrialRows, LogNamedThroughProcIsWrittenWhole) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "proc cwd");
    const std::string earlier(8000, 'x');
    tool_rows::write_files(dir, {{"r.log", earlier}});
    launch how;
    how.file_size = 4096;
    tool_rows::run_row("proc cwd", dir, run_of(300, {"-l", "/proc/self/cwd/r.log"}),
                       {1, "could not write the log file '/proc/self/cwd/r.log'"}, how);
}

}  // namespace
