// The parallel inference loop: delayed targets, the order of the pairs, the progress
// total, one record per inference (never lost or doubled, whatever the thread count), the
// record lines and the progress bar, the line naming delays past a target's end, and the
// run's exit status.
#include "driver/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <limits>
#include <random>
#include <regex>
#include <tuple>

#include "tests/scratch_dir.h"

namespace {

using ::testing::HasSubstr;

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

TEST(RunLoop, DelayPastTheEndRunsOnAnEmptyTarget) {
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

TEST(RunLoop, ExactlyOneBarShowsCompletion) {
    run_settings s = quiet(1, 2);
    s.progress_bar = true;
    ::testing::internal::CaptureStdout();
    run_loop(three_series(300), kAllOfThree, quick_params(), s);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string full = "[" + std::string(40, '=') + "] 100 %\r";
    std::size_t bars = 0, complete = 0;
    for (std::size_t at = out.find("] "); at != std::string::npos; at = out.find("] ", at + 1))
        ++bars;
    for (std::size_t at = out.find(full); at != std::string::npos; at = out.find(full, at + 1))
        ++complete;
    EXPECT_EQ(bars, 12u);
    EXPECT_EQ(complete, 1u);
}

TEST(RunInference, WritesTheLogAndEndsWithZero) {
    scratch_dir dir;
    run_settings s = quiet(1, 1);
    s.produce_log = true;
    s.log_file = dir.file("result.log");
    EXPECT_EQ(run_inference(three_series(300), {}, {{1, {0}}}, quick_params(), s), 0);
    EXPECT_THAT(read_file(s.log_file), ::testing::StartsWith("0 1 1 "));
}

TEST(RunInference, UnwritableOutputEndsWithOne) {
    scratch_dir dir;
    run_settings s = quiet(1, 1);
    s.produce_log = true;
    s.log_file = dir.file("missing/result.log");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_inference(three_series(300), {}, {{1, {0}}}, quick_params(), s), 1);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(s.log_file));
}

TEST(RunInference, DelaysPastTheEndAreNamedOnStandardErrorAndStillRun) {
    scratch_dir dir;
    run_settings s = quiet(19, 21);
    s.produce_log = true;
    s.log_file = dir.file("result.log");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_inference(three_series(20), {}, {{1, {0}}}, quick_params(), s), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("series 1 (20 values) at delays 20 to 21\n"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // Every delay still gives its record.
    const std::string log = read_file(s.log_file);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
}

TEST(RunInference, NoNoticeWhileEveryDelayLeavesATarget) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_inference(three_series(20), {}, {{1, {0}}}, quick_params(), quiet(1, 19)), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(RunInference, SelectionBeyondTheSeriesIsRefused) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_inference(three_series(30), {}, {{1, {7}}}, quick_params(), quiet(1, 1)), 1);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("7"));
}

}  // namespace
