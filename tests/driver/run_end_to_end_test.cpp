// The built tool run on small generated files: the gamma table, result log, scalar
// direction value, JSON and text model files (one read back and predicted with) and
// rendered drawings, the exit status 1 with a message naming each output that could
// not be written, delays past the end and records without an automaton named on standard
// error, and a run split into shards by target groups covering the whole run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "automata/model_reader.h"
#include "automata/pfsa.h"
#include "foundation/config.h"
#include "tests/driver/tool_process.h"
#include "tests/driver/tool_rows.h"
#include "tests/scratch_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using run_result = tool_process::outcome;

// Series 0 is noise, series 1 repeats it two steps later with a little noise, series 2
// is independent noise; one series per line. Fixed seed: the same file on every run.
std::string coupled_data(std::size_t n, std::size_t series) {
    std::mt19937 gen(4711);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<std::vector<double>> v(3, std::vector<double>(n));
    for (std::size_t t = 0; t < n; ++t) {
        v[0][t] = noise(gen);
        v[1][t] = (t >= 2 ? v[0][t - 2] : noise(gen)) + 0.2 * noise(gen);
        v[2][t] = noise(gen);
    }
    std::ostringstream text;
    for (std::size_t s = 0; s < series; ++s) {
        for (double x : v[s]) text << x << ' ';
        text << '\n';
    }
    return text.str();
}

// Series 0 is a fair coin, series 1 repeats it one step later; written as -1 and 1, so
// that the partition at 0 makes them symbols 0 and 1. Fixed seed: the same file on
// every run.
std::string delayed_copy_data(std::size_t n) {
    std::mt19937 gen(2024);
    std::bernoulli_distribution coin(0.5);
    std::vector<bool> x(n), y(n);
    for (std::size_t t = 0; t < n; ++t) {
        x[t] = coin(gen);
        y[t] = t >= 1 ? x[t - 1] : coin(gen);
    }
    std::ostringstream text;
    for (const std::vector<bool>* series : {&x, &y}) {
        for (bool v : *series) text << (v ? "1 " : "-1 ");
        text << '\n';
    }
    return text.str();
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.write("data.txt", coupled_data(400, 3));
        style = dir.write("style.cfg", "#GRAPH_TYPE\npng\n#DPI\n50\n");
        config = dir.write("run.cfg", "#DOT_CFG_X\n" + style + "\n");
    }
    // Runs the tool in the scratch directory with the given arguments; a single tolerance
    // and two scoring runs keep it quick. Every line on standard error is the tool's.
    run_result run(const std::vector<std::string>& args) {
        const run_result r = tool_process::run_tool(
            dir.path(),
            tool_rows::joined({"-c", config, "-f", data, "-p", "0", "-e", "0.05", "-n", "2", "-q"},
                              args));
        tool_rows::expect_named_lines(::testing::PrintToString(args), r.err);
        return r;
    }
    scratch_dir dir;
    std::string data, style, config;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::size_t words_of(const std::string& line) {
    std::istringstream in(line);
    std::size_t n = 0;
    for (std::string w; in >> w;) ++n;
    return n;
}

bool is_png(const std::string& path) { return read_file(path).substr(0, 8) == "\x89PNG\r\n\x1a\n"; }

TEST_F(EndToEnd, GammaTableOnStandardOutput) {
    const run_result r = run({"-B", "1", "-E", "3", "-y", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = lines_of(r.out);
    ASSERT_EQ(rows.size(), 6u) << r.out;  // every ordered pair of three series
    for (const std::string& row : rows) EXPECT_EQ(words_of(row), 3u) << row;
    // Row 3 is the pair 0 -> 1 (target 1, source 0): series 1 follows series 0 two
    // steps later, so delays 1 and 2 carry information and the reverse pair does not.
    std::istringstream forward(rows[2]), backward(rows[0]);
    double f1, f2, b1;
    forward >> f1 >> f2;
    backward >> b1;
    EXPECT_GT(f2, 0.3);
    EXPECT_LT(b1, 0.1);
}

TEST_F(EndToEnd, LogJsonModelsAndDrawings) {
    const run_result r =
        run({"-d", "2", "-l", "result.log", "-m", "-a", "-A", "10", "-w", "out dir/"});
    // The prefix names a directory that does not exist yet: nothing can be written.
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("out dir/model.json"));

    std::filesystem::create_directory(dir.file("out dir"));
    const run_result ok =
        run({"-d", "2", "-l", "result.log", "-m", "-a", "-A", "10", "-w", "out dir/"});
    ASSERT_EQ(ok.status, 0) << ok.err;
    const std::vector<std::string> log = lines_of(read_file(dir.file("result.log")));
    ASSERT_EQ(log.size(), 6u);
    const std::regex line("(\\d) (\\d) 2 \\S+ \\S+ \\S+ (\\d+) ");
    for (const std::string& l : log) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        const std::string stem =
            dir.file("out dir/model_" + m[1].str() + "_" + m[2].str() + "_DEL_2");
        if (m[3] != "0") {
            EXPECT_TRUE(is_png(stem + ".png")) << stem;
        }
    }
    const nlohmann::json models = nlohmann::json::parse(read_file(dir.file("out dir/model.json")));
    ASSERT_TRUE(models.contains("_0_1_DEL_2.mod")) << models.dump();
    EXPECT_EQ(models["_0_1_DEL_2.mod"]["delay"], 2);
    EXPECT_FALSE(models["_0_1_DEL_2.mod"]["aut"].empty());
}

TEST_F(EndToEnd, TextModelFilesReadBackThroughConfig) {
    const run_result r = run({"-d", "2", "-k", "0:1", "-m", "-J", "0", "-A", "10"});
    ASSERT_EQ(r.status, 0) << r.err;
    const CONFIG file(dir.file("model_0_1_DEL_2.mod"));
    std::map<int, std::map<symbol, int>> connx;
    std::map<int, std::map<symbol, double>> pitilde;
    file.set_map(connx, "CONNX");
    file.set_map(pitilde, "PITILDE");
    ASSERT_FALSE(connx.empty());
    EXPECT_EQ(connx.size(), pitilde.size());
    for (const auto& [state, row] : pitilde) {
        double sum = 0;
        for (const auto& entry : row) sum += entry.second;
        EXPECT_NEAR(sum, 1.0, 1e-5) << "state " << state;
    }
    unsigned delay = 0;
    file.set(delay, "DELAY");
    EXPECT_EQ(delay, 2u);
}

TEST_F(EndToEnd, WrittenModelPredictsTheTargetFromTheSourceHistory) {
    data = dir.write("data.txt", delayed_copy_data(3000));
    std::filesystem::create_directory(dir.file("models"));
    const run_result r = run({"-d", "1", "-k", "0:1", "-m", "-J", "false", "-A", "10", "-g", "0",
                              "-w", dir.file("models/")});
    ASSERT_EQ(r.status, 0) << r.err;
    PFSA model = SCC_UTIL__::read_mc(dir.file("models/model_0_1_DEL_1.mod"), "XPFSA");
    ASSERT_FALSE(model.aut.empty());
    // The target's next symbol is the source's last one. 0.9 leaves room for the few
    // counts the inference's sampling and the state estimate spread elsewhere.
    const struct {
        std::vector<unsigned> history;
        unsigned next_target;
    } cases[] = {{{0, 1, 1, 0, 1}, 1}, {{1, 0, 0, 1, 0}, 0}, {{1, 1, 1, 1, 0}, 0}};
    for (const auto& c : cases) {
        std::vector<symbol> seq;
        for (unsigned s : c.history) seq.push_back(symbol(s));
        const std::vector<std::vector<double>> rows = model.runX(seq, 1);
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), 2u);
        EXPECT_GT(rows[0][c.next_target], 0.9)
            << "history ending in " << c.history.back() << ": " << rows[0][0] << ' ' << rows[0][1];
    }
}

TEST_F(EndToEnd, ScalarDirectionFavoursTheDrivingSeries) {
    data = dir.write("data.txt", coupled_data(400, 2));
    const run_result r = run({"-B", "1", "-E", "2", "-j"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(std::stod(r.out), 0.3) << r.out;
}

TEST_F(EndToEnd, LayoutFailuresAreNamedAndTheRestIsWritten) {
    dir.write("style.cfg", "#GRAPH_TYPE\npng\n#DOT_PROG\nfalse\n");
    const run_result r =
        run({"-d", "1", "-k", "0:1", "-y", "1", "-Y", "gamma.txt", "-l", "result.log", "-a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err,
                HasSubstr("vantrel: could not render the drawing 'model_0_1_DEL_1.dot' (no -w: the "
                          "working directory): the layout program failed\n"));
    EXPECT_EQ(lines_of(read_file(dir.file("result.log"))).size(), 1u);
    EXPECT_EQ(lines_of(read_file(dir.file("gamma.txt"))).size(), 1u);
    EXPECT_TRUE(file_exists(dir.file("model_0_1_DEL_1.dot")));
}

// An output that cannot be written refuses the run before it starts: the earlier log
// stays as it was and no drawing is made.
TEST_F(EndToEnd, UnwritableOutputRefusesTheRunAndKeepsEarlierOutputs) {
    dir.write("style.cfg", "#GRAPH_TYPE\nNO_DOT\n");
    dir.write("result.log", "earlier\n");
    const run_result r = run(
        {"-d", "1", "-k", "0:1", "-y", "1", "-Y", "missing/gamma.txt", "-l", "result.log", "-a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("cannot write the gamma file 'missing/gamma.txt' (-Y)"));
    EXPECT_EQ(read_file(dir.file("result.log")), "earlier\n");
    EXPECT_FALSE(file_exists(dir.file("model_0_1_DEL_1.dot")));
}

using key = std::tuple<unsigned, unsigned, unsigned>;  // source, target, delay

// The (source, target, delay) of every line of a result log.
std::multiset<key> keys_of_log(const std::string& text) {
    std::multiset<key> keys;
    for (const std::string& l : lines_of(text)) {
        std::istringstream in(l);
        unsigned src = 0, tgt = 0, delay = 0;
        EXPECT_TRUE(in >> src >> tgt >> delay) << l;
        keys.insert({src, tgt, delay});
    }
    return keys;
}

TEST_F(EndToEnd, ShardsByTargetGroupJoinToTheWholeRun) {
    const run_result whole = run({"-B", "1", "-E", "2", "-l", "whole.log"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::string joined;
    const char* groups[] = {"0", "1 2"};
    for (std::size_t g = 0; g < 2; ++g) {
        const std::string log = "shard-" + std::to_string(g) + ".log";
        const run_result shard =
            run({"-B", "1", "-E", "2", "-k", std::string(": ") + groups[g], "-l", log});
        ASSERT_EQ(shard.status, 0) << shard.err;
        joined += read_file(dir.file(log));
    }
    std::multiset<key> every;
    for (unsigned d = 1; d <= 2; ++d)
        for (unsigned s = 0; s < 3; ++s)
            for (unsigned t = 0; t < 3; ++t)
                if (s != t) every.insert({s, t, d});
    EXPECT_EQ(keys_of_log(read_file(dir.file("whole.log"))), every);
    EXPECT_EQ(keys_of_log(joined), every);
}

TEST_F(EndToEnd, DelaysPastTheEndAreNamedOnStandardError) {
    const run_result r = run({"-B", "399", "-E", "401", "-k", "0:1", "-l", "result.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("series 1 (400 values) at delays 400 to 401"));
    EXPECT_EQ(lines_of(read_file(dir.file("result.log"))).size(), 3u);
}

// Series 1 repeats series 0 two steps later; both hold `symbols` symbols over `n` values,
// from a fixed linear congruential sequence.
std::string delayed_symbols(std::uint32_t symbols, std::size_t n) {
    tool_rows::fixed_draws draw(77);
    std::vector<std::uint32_t> x(n);
    for (std::uint32_t& v : x) v = draw.below(symbols);
    std::ostringstream text;
    for (const std::uint32_t v : x) text << v << ' ';
    text << "\n" << draw.below(symbols) << ' ' << draw.below(symbols) << ' ';
    for (std::size_t t = 0; t + 2 < n; ++t) text << x[t] << ' ';
    text << '\n';
    return text.str();
}

// 24 symbols over 600 values leave no candidate automaton a value to be scored on, whatever
// the clock seeds: the record keeps gamma 0 and no states, and one line says why. The two
// symbols of the fixture's data give every record an automaton, and no such line.
TEST_F(EndToEnd, RecordsWithoutAnAutomatonAreNamedOnStandardError) {
    const std::string many = dir.write("many.txt", delayed_symbols(24, 600));
    const run_result r =
        tool_process::run_tool(dir.path(), {"-f", many, "-T", "symbolic", "-d", "2", "-k", "0:1",
                                            "-b", "2", "-q", "-y", "1", "-l", "none.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 \n");
    EXPECT_EQ(read_file(dir.file("none.log")), "0 1 2 0 0 1e+06 0 \n");
    EXPECT_THAT(r.err, HasSubstr("vantrel: 1 record selected no automaton (gamma 0, ann_err "
                                 "1e+06, no states), so its gamma of 0 says nothing about a "
                                 "dependence: series 0 to 1 at delay 2 (24 target symbols, 599 "
                                 "values); no candidate automaton could be scored"));
    const run_result two = run({"-B", "1", "-E", "3", "-k", "0:1", "-l", "two.log"});
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_THAT(two.err, Not(HasSubstr("selected no automaton")));
}

}  // namespace
