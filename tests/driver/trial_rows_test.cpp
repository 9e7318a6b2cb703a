// End-to-end rows of faults found by trying the built tool on real systems: a temporary the
// run made is left behind, complete bytes left by one run are taken over by the next, and a
// plain file named through /proc is cut by a file-size limit.
#include <gtest/gtest.h>

#include <algorithm>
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

// Neither the rename nor the write in place works, twice over: the first run's complete log,
// left in the temporary, is a file the second run did not make, which it leaves as it is.
TEST(TrialRows, LeftTemporaryIsNotTakenOverByTheNextRun) {
    const scratch_dir root;
    const std::string dir = tool_rows::row_directory(root, "kept twice");
    launch how;
    how.env = fs_fault::environment("rename-into-place=EPERM,trunc-open=EACCES");
    const std::string temporary = dir + "/.r.log.vantrel-part";
    const outcome first = tool_process::run_tool(dir, run_of(2, {"-l", "r.log"}), how);
    EXPECT_EQ(first.status, 1) << first.err;
    const std::string kept = tool_process::slurp(temporary);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 4) << kept;
    const outcome second =
        tool_process::run_tool(dir, run_of(2, {"-l", "r.log", "-k", "0:1"}), how);
    EXPECT_EQ(second.status, 1) << second.err;
    tool_rows::expect_err("second", "is there already, left by an earlier run", second.err);
    EXPECT_EQ(tool_process::slurp(temporary), kept);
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
