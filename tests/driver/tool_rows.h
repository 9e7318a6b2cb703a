// What the end-to-end tables of the tool share: the data most rows run over, fixed draws for
// generated data, gamma-row patterns, a row's directory, and the one runner of a row with the
// checks every table makes of what a run leaves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/driver/tool_process.h"
#include "tests/scratch_dir.h"

namespace tool_rows {

using pipe_feed::literally;

// Files a row writes before its run: name, contents.
using files = std::vector<std::pair<std::string, std::string>>;

// Two series of two symbols each once quantised at 2.5.
inline const std::string two_series =
    "1 3 3 1 3 1 1 3 3 3 1 1 3 1 3 3 1 3 1 1\n"
    "3 1 3 3 1 3 1 1 3 3 3 1 1 3 1 3 3 1 3 1\n";
inline const std::string three_series = two_series + "3 3 1 1 3 1 3 1 1 3 1 3 3 1 1 3 1 1 3 3\n";
// Each line of two_series ten times over: an automaton is found at delays 1 to 3 whatever
// the clock seeds, so that rows which need a drawing always get one.
inline const std::string drawn_series = [] {
    std::string data;
    for (const char* line :
         {"1 3 3 1 3 1 1 3 3 3 1 1 3 1 3 3 1 3 1 1 ", "3 1 3 3 1 3 1 1 3 3 3 1 1 3 1 3 3 1 3 1 "}) {
        for (int i = 0; i < 10; ++i) data += line;
        data += '\n';
    }
    return data;
}();
// Three series, the second constant, so that two are kept.
inline const std::string second_constant =
    "1 3 3 1 3 1 1 3 3 3 1 1 3 1 3 3 1 3 1 1\n4 4 4 4\n3 1 3 3 1 3 1 1 3 3 3 1 1 3 1 3 3 1\n";

// A fixed linear congruential sequence: generated data are the same in every run.
class fixed_draws {
public:
    explicit fixed_draws(std::uint32_t seed) : state_(seed) {}
    // The next draw, below `count`.
    std::uint32_t below(std::uint32_t count) {
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 16) % count;
    }

private:
    std::uint32_t state_;
};

// One row of the gamma table over `delays` delays, as a pattern.
inline std::string gamma_row(std::size_t delays) {
    std::string row;
    for (std::size_t i = 0; i < delays; ++i) row += R"(\S+ )";
    return row + R"(\n)";
}
inline const std::string one_gamma_row = gamma_row(1);

// The arguments `args` followed by `more`.
inline std::vector<std::string> joined(std::vector<std::string> args,
                                       const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A small quick quiet run over d.txt: common boundary 2.5, no progress bar, one repeat and
// one tolerance per inference, then `more`.
inline std::vector<std::string> quiet(const std::vector<std::string>& more) {
    return joined({"-f", "d.txt", "-p", "2.5", "-q", "-n", "1", "-e", "0.05"}, more);
}

// Writes every file of `given` into `dir`, in order.
inline void write_files(const std::string& dir, const files& given) {
    for (const auto& [name, text] : given) std::ofstream(dir + "/" + name) << text;
}

// Makes the directory `name` in `root` holding d.txt with two_series, then `given` (which
// may replace it); its path.
inline std::string row_directory(const scratch_dir& root, const std::string& name,
                                 const files& given = {}) {
    const std::string dir = root.file(name);
    std::filesystem::create_directory(dir);
    write_files(dir, {{"d.txt", two_series}});
    write_files(dir, given);
    return dir;
}

// Everything in a directory and below, by relative path: a regular file's contents, a link's
// target, a directory or another kind of entry by its kind; the child runner's own files
// left out. Neither links nor named pipes are opened; a directory that cannot be read is
// listed without its entries.
inline std::map<std::string, std::string> contents(const std::string& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> found;
    for (const fs::directory_entry& e :
         fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied)) {
        const std::string name = e.path().lexically_relative(dir).string();  // links unresolved
        if (name == ".stdout" || name == ".stderr") continue;
        if (e.is_symlink())
            found[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            found[name] = "(directory)";
        else if (e.is_regular_file())
            found[name] = tool_process::slurp(e.path().string());
        else
            found[name] = "(not a regular file)";
    }
    return found;
}

// Whether `line` of standard error is one the tool does not write itself: the random-number
// library prints its environment settings (GSL_RNG_TYPE=..., GSL_RNG_SEED=...) on its own.
inline bool library_line(const std::string& line) {
    return line.rfind("GSL_RNG_TYPE=", 0) == 0 || line.rfind("GSL_RNG_SEED=", 0) == 0;
}

// Every line the tool writes to standard error starts with its name.
inline void expect_named_lines(const std::string& row, const std::string& err) {
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (!library_line(line)) {
            EXPECT_EQ(line.rfind("vantrel: ", 0), 0u) << row << ": " << line;
        }
    }
}

// `err` without the line naming records whose inference selected no automaton: over the
// rows' 20 values with one repeat, an inference is left without one now and then, as the clock
// seeds its scoring. Rows that expect no other line leave it out; the rows of that line find
// it by its text.
inline std::string without_unselected(const std::string& err) {
    std::istringstream lines(err);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.find(" selected no automaton (gamma 0, ann_err 1e+06, no states)") ==
            std::string::npos)
            kept += line + "\n";
    return kept;
}

// The expected standard error of a row that takes whatever the run says (each line is still
// checked for the tool's name).
inline const std::string any_err = "(any standard error)";

// Standard error as a row expects it, in every table: `want` is text it holds, where a leading
// line end stands for the start of a line; empty: it stays empty; any_err: anything. Each
// line starts with the tool's name.
inline void expect_err(const std::string& row, const std::string& want, const std::string& err) {
    if (want.empty()) {
        EXPECT_EQ(without_unselected(err), "") << row;
    } else if (want != any_err) {
        EXPECT_NE(("\n" + err).find(want), std::string::npos) << row << "\nstderr:\n" << err;
    }
    expect_named_lines(row, err);
}

// A pattern of any contents, for a file whose being written is the effect.
inline const std::string any_contents = R"([\s\S]*)";

// What every table expects of a run, beside its own checks of standard output.
struct expected {
    int status;
    std::string err;     // as expect_err takes it
    files written = {};  // files the run writes, each with a pattern of its whole contents
};

// Whether `name` (a relative path) is of the form of an output's temporary,
// ".NAME.vantrel-part".
inline bool temporary_name(const std::string& name) {
    const std::string file = std::filesystem::path(name).filename().string();
    const std::string end = ".vantrel-part";
    return file.size() > end.size() && file[0] == '.' &&
           file.compare(file.size() - end.size(), end.size(), end) == 0;
}

// Every entry of `found` of the temporary form, each failing the row: a run that ended by
// itself leaves none.
inline void expect_no_temporary(const std::string& row,
                                const std::map<std::string, std::string>& found) {
    for (const auto& [name, text] : found)
        EXPECT_FALSE(temporary_name(name)) << row << ": the run left the temporary " << name;
}

// Runs the tool with `args` in the row's directory `dir`, started as `how` says, and checks
// what every row checks: the status, standard error as expect_err says, each written file
// against its pattern, that a successful run leaves no temporary anywhere in `dir`, and that
// a run ending with another status than 0 leaves every other entry of `dir` as it was. The
// outcome, for the table's own checks.
inline tool_process::outcome run_row(const std::string& row, const std::string& dir,
                                     const std::vector<std::string>& args, const expected& want,
                                     const tool_process::launch& how = {}) {
    std::map<std::string, std::string> before = contents(dir);
    const tool_process::outcome got = tool_process::run_tool(dir, args, how);
    EXPECT_EQ(got.status, want.status) << row << "\nstderr:\n" << got.err;
    expect_err(row, want.err, got.err);
    std::map<std::string, std::string> after = contents(dir);
    if (got.status == 0) expect_no_temporary(row, after);
    for (const auto& [name, pattern] : want.written) {
        const auto file = after.find(name);
        if (file == after.end()) {
            ADD_FAILURE() << row << ": " << name << " is not written";
            continue;
        }
        // Any contents are not matched: a pattern over a long file would overflow the stack.
        EXPECT_TRUE(pattern == any_contents || std::regex_match(file->second, std::regex(pattern)))
            << row << ": " << name << " holds:\n"
            << file->second.substr(0, 2000);
        before.erase(name);
        after.erase(file);
    }
    if (got.status != 0) {
        EXPECT_EQ(after, before) << row << ": a failed run changed its directory";
    }
    return got;
}

}  // namespace tool_rows
