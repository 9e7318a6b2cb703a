// The parallel inference loop: delayed targets, the order of the pairs, the progress
// total, one record per inference (never lost or doubled, whatever the thread count), the
// records of delays past a target's end made without an inference, the lines naming
// inferences with mismatched candidates, the record lines and the progress bar, the line
// naming delays past a target's end, and the run's exit status.
#include "driver/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <tuple>
#include <utility>

#include "automata/morvane_x.h"
#include "driver/dot_graph.h"
#include "driver/output_paths.h"
#include "tests/scratch_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::vector<symbol> letters(std::initializer_list<unsigned> values) {
    return std::vector<symbol>(values.begin(), values.end());
}

TEST(DelayedTarget, ShiftsByDelayMinusOne) {
    const std::vector<symbol> seq = letters({1, 0, 1, 1});
    const struct {
        std::uint32_t delay;
        std::vector<symbol> expected;
    } cases[] = {{0, letters({0, 1, 0, 1, 1})},
                 {1, letters({1, 0, 1, 1})},
                 {3, letters({1, 1})},
                 {4, letters({1})},
                 {5, {}},
                 {9, {}},
                 {std::numeric_limits<std::uint32_t>::max(), {}}};
    for (const auto& c : cases) EXPECT_EQ(delayed_target(seq, c.delay), c.expected) << c.delay;
}

TEST(PairsByCost, LongestStreamsFirstTiesInKeymapOrder) {
    // Lengths 10, 40, 10, 25: cost of a pair is the sum of its two lengths.
    series_list series;
    for (const std::size_t length : {10, 40, 10, 25}) series.emplace_back(length);
    const key_map keymap = {{0, {1, 2, 3}}, {2, {0, 3}}, {3, {1}}};
    std::vector<std::tuple<std::uint32_t, std::uint32_t>> order;
    for (const work_pair& p : pairs_by_cost(series, keymap)) order.emplace_back(p.target, p.source);
    const std::vector<std::tuple<std::uint32_t, std::uint32_t>> expected = {{3, 1}, {0, 1}, {0, 3},
                                                                            {2, 3}, {0, 2}, {2, 0}};
    EXPECT_EQ(order, expected);
}

TEST(ProgressTotal, DelaysTimesPairsWithoutWrapping) {
    const key_map all3 = {{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}};
    EXPECT_EQ(progress_total(all3, 1, 2), 12u);
    EXPECT_EQ(progress_total(all3, 3, 1), 0u);
    EXPECT_EQ(progress_total({}, 1, 10), 0u);
    EXPECT_EQ(progress_total({{0, {1}}}, 0, std::numeric_limits<std::uint32_t>::max()),
              std::uint64_t{1} << 32);
}

// Three series where series 0 drives series 1 one step later and series 2 is noise;
// fixed seed so the data, not the inference, is the same on every run.
series_list three_series(std::size_t n) {
    std::mt19937 gen(20240611);
    std::bernoulli_distribution coin(0.5);
    series_list s(3, std::vector<symbol>(n));
    for (std::size_t i = 0; i < n; ++i) {
        s[0][i] = coin(gen) ? 1 : 0;
        s[1][i] = i == 0 ? 0 : s[0][i - 1].value;
        s[2][i] = coin(gen) ? 1 : 0;
    }
    return s;
}

gParam quick_params() {
    gParam p("no-such-config-h6.cfg", 3);
    p.NUM_EACH = 2;
    p.EPS_MIN_ = 0.05;
    p.EPS_MAX_ = 0.05;
    return p;
}

run_settings quiet(std::uint32_t first, std::uint32_t last) {
    run_settings s;
    s.first_delay = first;
    s.last_delay = last;
    s.progress_bar = false;
    return s;
}

using triple = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;

std::multiset<triple> triples_of(const std::vector<RECORD__>& records) {
    std::multiset<triple> t;
    for (const RECORD__& r : records) t.insert({r.src, r.tgt, r.delay});
    return t;
}

std::multiset<triple> every_pair(std::uint32_t n, std::uint32_t first, std::uint32_t last) {
    std::multiset<triple> t;
    for (std::uint32_t d = first; d <= last; ++d)
        for (std::uint32_t s = 0; s < n; ++s)
            for (std::uint32_t g = 0; g < n; ++g)
                if (s != g) t.insert({s, g, d});
    return t;
}

const key_map kAllOfThree = {{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}};

TEST(RunLoop, OneRecordPerInferenceWhateverTheThreadCount) {
    const series_list series = three_series(300);
    for (int threads : {1, 2, 5, 16}) {
        omp_set_num_threads(threads);
        const std::vector<RECORD__> records =
            run_loop(series, kAllOfThree, quick_params(), quiet(1, 2));
        EXPECT_EQ(triples_of(records), every_pair(3, 1, 2)) << threads << " threads";
    }
    omp_set_num_threads(2);
}

TEST(RunLoop, RecordsCarryTheInferenceResults) {
    const std::vector<RECORD__> records =
        run_loop(three_series(2000), {{1, {0}}}, quick_params(), quiet(1, 1));
    ASSERT_EQ(records.size(), 1u);
    // Series 1 repeats series 0 one step later, so at delay 1 the source tells the
    // target's next symbol: a model with gamma near 1 is found.
    EXPECT_GT(records[0].gamma, 0.9);
    EXPECT_FALSE(records[0].model.aut.empty());
    EXPECT_EQ(records[0].model.aut.size(), records[0].model.pit.size());
}

TEST(RunLoop, DelayRangeBackwardsRunsNothing) {
    EXPECT_TRUE(run_loop(three_series(50), kAllOfThree, quick_params(), quiet(3, 1)).empty());
}

TEST(RunLoop, DelayPastTheEndGivesGammaZero) {
    const std::vector<RECORD__> records =
        run_loop(three_series(20), {{1, {0}}}, quick_params(), quiet(25, 25));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].delay, 25u);
    EXPECT_EQ(records[0].gamma, 0.0);
}

TEST(RunLoop, DelayAtTheEndLeavesOneSymbolAndGammaZero) {
    // 20 symbols: delay 20 leaves the last one, delay 21 none.
    const std::vector<RECORD__> records =
        run_loop(three_series(20), {{1, {0}}}, quick_params(), quiet(20, 21));
    ASSERT_EQ(records.size(), 2u);
    for (const RECORD__& r : records) EXPECT_EQ(r.gamma, 0.0) << "delay " << r.delay;
}

// Targets of 20 and 30 values from a source of 300: from delay 20 on the first target is
// past its end while the second still runs inferences, from delay 30 on both are.
series_list uneven_series() {
    series_list s = three_series(300);
    s[0].resize(20);
    s[1].resize(30);
    return s;
}
const key_map kTwoShortTargets = {{0, {2}}, {1, {2}}};

// The inference the loop runs (or leaves out) for a record, without printing.
morvane_x inference_of(const series_list& series, const RECORD__& r) {
    return morvane_x(Symbolic_string_(series[r.src]),
                     Symbolic_string_(delayed_target(series[r.tgt], r.delay)), quick_params(),
                     false);
}

const std::regex kMismatchLine(
    "vantrel: EXCEPTION: aut and pit size mismatch: series (\\d+) to (\\d+) at delay (\\d+)");

// A delay at or past the end of its target runs no inference, so its candidates print
// nothing, and its record is what the inference leaves: no selection.
TEST(RunLoop, DelaysPastTheEndOfTheTargetRecordNoSelectionWithoutAnInference) {
    const series_list series = uneven_series();
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const std::vector<RECORD__> records =
            run_loop(series, kTwoShortTargets, quick_params(), quiet(20, 33));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << threads << " threads";
        const std::string err = ::testing::internal::GetCapturedStderr();
        std::multiset<triple> expected;
        for (std::uint32_t d = 20; d <= 33; ++d) expected.insert({{2, 0, d}, {2, 1, d}});
        EXPECT_EQ(triples_of(records), expected);
        std::size_t past_the_end = 0;
        for (const RECORD__& r : records) {
            if (r.delay < series[r.tgt].size()) continue;
            ++past_the_end;
            const morvane_x m = inference_of(series, r);
            EXPECT_TRUE(m.model.aut.empty());
            EXPECT_EQ(r.gamma, 0.0);
            EXPECT_EQ(r.gamma, m.gamma);
            EXPECT_EQ(r.mrg_eps, 0.0);
            EXPECT_EQ(r.mrg_eps, m.mrg_eps);
            EXPECT_EQ(r.ann_err, 1e6);
            EXPECT_EQ(r.ann_err, m.ann_err);
            EXPECT_TRUE(r.model.aut.empty());
            EXPECT_TRUE(r.model.pit.empty());
            EXPECT_THAT(err, Not(HasSubstr(" to " + std::to_string(r.tgt) + " at delay " +
                                           std::to_string(r.delay) + "\n")));
        }
        EXPECT_EQ(past_the_end, 18u);  // target 0 at delays 20 to 33, target 1 at 30 to 33
    }
    omp_set_num_threads(2);
}

// Each inference whose candidates were left with states without counts is named in one
// whole line on standard error, once; standard output stays free of it.
TEST(RunLoop, MismatchedInferencesAreNamedOnceEachOnStandardError) {
    const series_list series = uneven_series();
    omp_set_num_threads(4);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const std::vector<RECORD__> records =
        run_loop(series, kTwoShortTargets, quick_params(), quiet(10, 33));
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    omp_set_num_threads(2);
    EXPECT_EQ(out, "");
    std::multiset<triple> named;
    std::istringstream lines(err);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, kMismatchLine)) << "garbled: '" << l << "'";
        named.insert({static_cast<std::uint32_t>(std::stoul(m[1])),
                      static_cast<std::uint32_t>(std::stoul(m[2])),
                      static_cast<std::uint32_t>(std::stoul(m[3]))});
    }
    std::multiset<triple> mismatched;
    for (const RECORD__& r : records)
        if (r.delay < series[r.tgt].size() && inference_of(series, r).mismatched_candidates > 0)
            mismatched.insert({r.src, r.tgt, r.delay});
    ASSERT_FALSE(mismatched.empty());
    EXPECT_EQ(named, mismatched);
}

TEST(ShortTargetNotice, NamesEachTargetWithTheDelaysPastItsEnd) {
    series_list series(3);
    series[0].resize(20);
    series[1].resize(15);
    series[2].resize(30);
    const key_map two_targets = {{0, {1, 2}}, {1, {0}}};  // series 2 is only a source
    const std::string head =
        "delays at or past the end of the target series leave nothing to predict, their "
        "records have gamma 0: ";
    const struct {
        std::uint32_t first, last;
        std::vector<std::string> names;
        std::string expected;
    } cases[] = {
        {1, 14, {}, ""},
        {1, 15, {}, head + "series 1 (15 values) at delay 15"},
        {1,
         20,
         {},
         head + "series 0 (20 values) at delay 20, series 1 (15 values) at delays 15 to 20"},
        {18,
         25,
         {"a", "b", "c"},
         head + "series a (20 values) at delays 20 to 25, series b (15 values) at delays 18 to 25"},
        {40, 40, {}, head + "series 0 (20 values) at delay 40, series 1 (15 values) at delay 40"},
        {20, 1, {}, ""},
        {0,
         std::numeric_limits<std::uint32_t>::max(),
         {},
         head + "series 0 (20 values) at delays 20 to 4294967295, series 1 (15 values) at delays "
                "15 to 4294967295"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(short_target_notice(series, c.names, two_targets, c.first, c.last), c.expected)
            << c.first << " to " << c.last;
}

// A record that selected an automaton of one state, or none.
RECORD__ record_of(std::uint32_t src, std::uint32_t tgt, std::uint32_t delay, bool selected) {
    RECORD__ r;
    r.src = src;
    r.tgt = tgt;
    r.delay = delay;
    r.ann_err = selected ? 0.01 : 1e6;
    if (selected) {
        r.model.aut[0][symbol(0)] = 0;
        r.model.pit[0] = {1.0};
    }
    return r;
}

TEST(NoSelectionNotice, NamesTheFirstRecordsByPairAndDelayAndCountsTheRest) {
    // Series 0 holds 3 symbols over 20 values, series 1 two symbols over 10.
    series_list series(2);
    for (unsigned i = 0; i < 20; ++i) series[0].push_back(symbol(i % 3));
    for (unsigned i = 0; i < 10; ++i) series[1].push_back(symbol(i % 2));
    const std::string why =
        "; no candidate automaton could be scored: too few values for that many target "
        "symbols. More values, or fewer symbols (a coarser partition), give an automaton";
    const std::string one =
        "1 record selected no automaton (gamma 0, ann_err 1e+06, no states), so its gamma of 0 "
        "says nothing about a dependence: ";
    const std::string many =
        " records selected no automaton (gamma 0, ann_err 1e+06, no states), so their gammas "
        "of 0 say nothing about a dependence: ";
    const struct {
        const char* name;
        std::vector<RECORD__> records;
        std::vector<std::string> names;
        std::string expected;
    } cases[] = {
        {"every record selected one", {record_of(0, 1, 1, true), record_of(1, 0, 2, true)}, {}, ""},
        {"one among others",
         {record_of(0, 1, 1, true), record_of(1, 0, 3, false)},
         {},
         one + "series 1 to 0 at delay 3 (3 target symbols, 18 values)" + why},
        {"by name, delay 0 putting a symbol in front",
         {record_of(0, 1, 0, false)},
         {"x", "y"},
         one + "series x to y at delay 0 (2 target symbols, 11 values)" + why},
        {"delays past the end were named before the loop",
         {record_of(0, 1, 10, false), record_of(1, 0, 25, false)},
         {},
         ""},
        {"listed by pair and delay, past five counted",
         {record_of(1, 0, 4, false), record_of(0, 1, 3, false), record_of(1, 0, 1, false),
          record_of(0, 1, 1, false), record_of(1, 0, 2, false), record_of(0, 1, 2, false),
          record_of(1, 0, 3, false)},
         {},
         "7" + many +
             "series 0 to 1 at delay 1 (2 target symbols, 10 values), series 0 to 1 at delay 2 "
             "(2 target symbols, 9 values), series 0 to 1 at delay 3 (2 target symbols, 8 "
             "values), series 1 to 0 at delay 1 (3 target symbols, 20 values), series 1 to 0 at "
             "delay 2 (3 target symbols, 19 values) and 2 more" +
             why},
    };
    for (const auto& c : cases)
        EXPECT_EQ(no_selection_notice(c.records, series, c.names), c.expected) << c.name;
}

TEST(RunLoop, VerbosePrintsOneWholeLinePerRecord) {
    run_settings s = quiet(1, 2);
    s.verbose = true;
    ::testing::internal::CaptureStdout();
    const std::vector<RECORD__> records =
        run_loop(three_series(300), kAllOfThree, quick_params(), s);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::regex line("\\d+ \\d+ \\d+ \\S+ \\S+ \\S+ \\d+ ");
    std::istringstream lines(out);
    std::size_t count = 0;
    for (std::string l; std::getline(lines, l); ++count)
        EXPECT_TRUE(std::regex_match(l, line)) << "garbled: '" << l << "'";
    EXPECT_EQ(count, records.size());
    EXPECT_EQ(count, 12u);
}

// The bars in a captured output, and how many of them show completion.
std::pair<std::size_t, std::size_t> bars_drawn(const std::string& out) {
    const std::string full = "[" + std::string(40, '=') + "] 100 %\r";
    std::size_t bars = 0, complete = 0;
    for (std::size_t at = out.find("] "); at != std::string::npos; at = out.find("] ", at + 1))
        ++bars;
    for (std::size_t at = out.find(full); at != std::string::npos; at = out.find(full, at + 1))
        ++complete;
    return {bars, complete};
}

TEST(RunLoop, ExactlyOneBarShowsCompletion) {
    run_settings s = quiet(1, 2);
    s.progress_bar = true;
    ::testing::internal::CaptureStdout();
    run_loop(three_series(300), kAllOfThree, quick_params(), s);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const auto [bars, complete] = bars_drawn(out);
    EXPECT_EQ(bars, 12u);
    EXPECT_EQ(complete, 1u);
}

// The bar is drawn again only when its cells or its whole percent change: 3000 records
// (delays past the end, at next to no cost) draw each percent once and each cell once.
TEST(RunLoop, BarIsRedrawnOnlyWhenItChanges) {
    run_settings s = quiet(20, 519);
    s.progress_bar = true;
    ::testing::internal::CaptureStdout();
    const std::vector<RECORD__> records =
        run_loop(three_series(20), kAllOfThree, quick_params(), s);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(records.size(), 3000u);
    const auto [bars, complete] = bars_drawn(out);
    EXPECT_GE(bars, 101u);  // 0 … 100 %
    EXPECT_LE(bars, 141u);  // and at most 40 cell changes besides
    EXPECT_EQ(complete, 1u);
}

// A run of the keymap over `series` with its outputs planned as the tool plans them, over
// no inputs.
int run_planned(const series_list& series, const key_map& keymap, const run_settings& s) {
    const std::unique_ptr<output_plan> plan = plan_outputs({}, keymap, s, {}, style_values());
    return plan ? run_inference(series, {}, keymap, quick_params(), s, *plan) : 1;
}

TEST(RunInference, WritesTheLogAndEndsWithZero) {
    scratch_dir dir;
    run_settings s = quiet(1, 1);
    s.produce_log = true;
    s.log_file = dir.file("result.log");
    EXPECT_EQ(run_planned(three_series(300), {{1, {0}}}, s), 0);
    EXPECT_THAT(read_file(s.log_file), ::testing::StartsWith("0 1 1 "));
}

TEST(RunInference, UnwritableOutputEndsWithOne) {
    scratch_dir dir;
    run_settings s = quiet(1, 1);
    s.produce_log = true;
    s.log_file = dir.file("missing/result.log");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_planned(three_series(300), {{1, {0}}}, s), 1);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(s.log_file));
}

// The lines of `err` other than those naming an inference with mismatched candidates, or
// the records of short targets that selected no automaton.
std::vector<std::string> other_lines(const std::string& err) {
    std::vector<std::string> kept;
    std::istringstream lines(err);
    for (std::string l; std::getline(lines, l);)
        if (!std::regex_match(l, kMismatchLine) && l.find("selected no automaton") == l.npos)
            kept.push_back(l);
    return kept;
}

TEST(RunInference, DelaysPastTheEndAreNamedOnStandardErrorAndStillRun) {
    scratch_dir dir;
    run_settings s = quiet(19, 21);
    s.produce_log = true;
    s.log_file = dir.file("result.log");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_planned(three_series(20), {{1, {0}}}, s), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, StartsWith("vantrel: delays at or past the end of the target series leave "
                                "nothing to predict, their records have gamma 0: series 1 (20 "
                                "values) at delays 20 to 21\n"));
    EXPECT_EQ(other_lines(err).size(), 1u) << err;
    // Every delay still gives its record.
    const std::string log = read_file(s.log_file);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
}

TEST(RunInference, NoNoticeWhileEveryDelayLeavesATarget) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_planned(three_series(20), {{1, {0}}}, quiet(1, 19)), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(other_lines(err).empty()) << err;
}

TEST(RunInference, SelectionBeyondTheSeriesIsRefused) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_planned(three_series(30), {{1, {7}}}, quiet(1, 1)), 1);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("7"));
}

}  // namespace
