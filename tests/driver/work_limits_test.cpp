// The refusal of runs that cannot fit: the words of a depth norm and the records of the
// loop against a machine of a given memory and thread count.
#include "driver/work_limits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <vector>

#include "tests/address_sanitizer.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A depth-d norm over two letters enumerates 2^(d+1) − 1 words of 480 bytes each; this
// machine holds exactly those of depth 20 on one thread.
constexpr long double depth20_bytes = 480.0L * ((1 << 21) - 1);

TEST(DepthNorm, WordsOfEveryLengthUpToTheDepth) {
    EXPECT_EQ(depth_norm_bytes(2, 0), 480.0L);
    EXPECT_EQ(depth_norm_bytes(3, 2), 480.0L * 13);  // 1 + 3 + 9 words
    EXPECT_EQ(depth_norm_bytes(1, 9), 480.0L * 10);  // one word of each length
    EXPECT_EQ(depth_norm_bytes(2, 20), depth20_bytes);
}

TEST(DepthNorm, RefusedExactlyBeyondEachThreadsShare) {
    const struct {
        std::uint32_t depth, alphabet;
        unsigned threads;
        bool fits;
    } rows[] = {
        {20, 2, 1, true},           {21, 2, 1, false},          {20, 2, 2, false},
        {19, 2, 2, true},           {100, 2, 1, false},         {4294967295u, 2, 1, false},
        {0, 4294967295u, 1, true},  {5, 4294967295u, 1, false}, {1000, 1, 1, true},
        {4294967295u, 1, 1, false},
    };
    for (const auto& row : rows) {
        const machine_capacity machine{depth20_bytes, row.threads};
        EXPECT_EQ(!depth_refusal(row.depth, row.alphabet, machine), row.fits)
            << "depth " << row.depth << ", alphabet " << row.alphabet << ", threads "
            << row.threads;
    }
}

TEST(DepthNorm, RefusalNamesDepthAlphabetAndBound) {
    const std::optional<std::string> why = depth_refusal(100, 2, {depth20_bytes, 1});
    ASSERT_TRUE(why);
    EXPECT_EQ(*why,
              "evaluation depth 100 cannot run over an alphabet of 2 symbols: each norm "
              "enumerates about 2^100 words, and at most 2097151 fit (1007 MB of memory over 1 "
              "thread, about 480 bytes a word)");
}

// One inference of 1000 letters on each side over 2000 values, with the sweep's 50
// tolerances from 0.001.
constexpr inference_shape thousand{1000, 1000, 2000, 50, 0.001};

TEST(Inference, EstimateGrowsWithTheAlphabetsAndTheLength) {
    const long double bytes = inference_bytes(thousand);
    EXPECT_GT(inference_bytes({1001, 1000, 2000, 50, 0.001}), bytes);
    EXPECT_GT(inference_bytes({1000, 1001, 2000, 50, 0.001}), bytes);
    EXPECT_GT(inference_bytes({1000, 1000, 4000, 50, 0.001}), bytes);
    // A derivative table of one state a value and one more, each with 1000 words of 1000
    // counts of 48 bytes.
    EXPECT_EQ(growth_states(thousand), 2001.0L);
    EXPECT_GT(bytes, 2001.0L * 1000 * 1000 * 48);
}

TEST(Inference, StatesStayBelowTheValuesAndTwoLettersBelowTheirTolerances) {
    EXPECT_EQ(growth_states({1000, 1000, 10, 50, 0.001}), 11.0L);
    EXPECT_EQ(growth_states({10, 10, 1000000, 50, 0.001}), 33.0L + 1.5L * 1000000 / 9);
    // States over two letters lie more than eps / 2 apart: 2001 at each of 50 tolerances.
    EXPECT_NEAR(static_cast<double>(growth_states({2, 2, 1000000, 50, 0.001})), 2001.0 * 50, 1e-6);
}

TEST(Inference, RefusedExactlyBeyondEachThreadsShare) {
    const long double bytes = inference_bytes(thousand);
    const struct {
        inference_shape shape;
        unsigned threads;
        bool fits;
    } rows[] = {{thousand, 1, true},
                {{1000, 1001, 2000, 50, 0.001}, 1, false},
                {thousand, 2, false},
                {{4294967295u, 4294967295u, 2000, 50, 0.001}, 1, false}};
    for (const auto& row : rows)
        EXPECT_EQ(!inference_refusal(row.shape, {bytes, row.threads}), row.fits)
            << "target " << row.shape.target_letters << ", threads " << row.threads;
    const std::optional<std::string> why =
        inference_refusal({1000, 1001, 2000, 50, 0.001}, {bytes, 1});
    ASSERT_TRUE(why);
    EXPECT_THAT(*why, StartsWith("a target series of 1001 symbols cannot run from a source of 1000 "
                                 "symbols over 2000 values: one inference takes up to "));
    EXPECT_THAT(*why, HasSubstr("(up to 2001 states, each derived for every source symbol with a "
                                "count of every target symbol), and 1 thread has "));
}

// A room bounded only where a row says so: 8 MiB stacks, 1 TiB of address space left and
// an 8 MiB main stack, which start 16385 threads at 256 bytes a thread.
constexpr thread_room roomy{8.0L * (1 << 20), 1024.0L * (1 << 30), 8.0L * (1 << 20)};

// What the system refuses only when the threads are started (its tasks, the user's
// processes) is left to the team start; these bounds are known before.
TEST(Threads, RefusedWhereTheirStacksCannotFit) {
    thread_room small_address_space = roomy;
    small_address_space.address_space_left = 99.0L * 8 * (1 << 20);
    const struct {
        unsigned threads;
        thread_room room;
        const char* reason;  // nullptr: the threads start
    } rows[] = {
        {1, {0.0L, 0.0L, 0.0L}, nullptr},     // the thread that runs already needs no room
        {100, small_address_space, nullptr},  // 99 stacks started beside the running thread
        {101, small_address_space, "their stacks of 8.0 MiB each"},
        {16385, roomy, nullptr},
        {16386, roomy, "the runtime starts them from the main stack"},
    };
    for (const auto& row : rows) {
        const std::optional<std::string> why = thread_refusal(row.threads, row.room);
        if (!row.reason) {
            EXPECT_FALSE(why) << row.threads << " threads: " << *why;
            continue;
        }
        ASSERT_TRUE(why) << row.threads << " threads";
        EXPECT_THAT(*why, StartsWith("the loop cannot start its " + std::to_string(row.threads) +
                                     " threads (OMP_NUM_THREADS, at most one an inference): "));
        EXPECT_THAT(*why, HasSubstr(row.reason));
    }
}

TEST(Records, RefusedWhenEvenTheBareRecordsExceedMemory) {
    const machine_capacity machine{record_list_bytes(10), 8};
    EXPECT_FALSE(record_refusal(10, machine));
    const std::optional<std::string> why = record_refusal(11, machine);
    ASSERT_TRUE(why);
    EXPECT_THAT(*why, HasSubstr("the run's 11 inferences cannot be held"));
}

// The heap in use, mapped blocks included.
std::size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The estimate holds what the loop's records really take: those of delays past the end of
// a two-symbol target get no model, so the heap the returned list keeps is theirs alone.
TEST(Records, EstimateHoldsWhatTheLoopsRecordsWithoutModelsTake) {
#ifdef VANTREL_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's allocator is not seen by mallinfo2";
#endif
    const series_list series{{symbol(0), symbol(1)}, {symbol(1), symbol(0)}};
    const gParam params{"absent.cfg", 1};
    run_settings settings;
    settings.progress_bar = false;
    settings.first_delay = 2;
    const auto records_of = [&](std::uint32_t delays) {
        settings.last_delay = settings.first_delay + delays - 1;
        return run_loop(series, {{0, {1}}, {1, {0}}}, params, settings);
    };
    records_of(1);  // the parallel runtime's own first allocations
    for (const std::uint32_t delays : {1u, 50u, 5000u, 500000u}) {
        const std::size_t before = heap_in_use();
        const std::vector<RECORD__> records = records_of(delays);
        const std::size_t taken = heap_in_use() - before;
        ASSERT_EQ(records.size(), 2u * delays);
        EXPECT_LE(static_cast<long double>(taken), record_list_bytes(records.size()))
            << records.size() << " records took " << taken << " bytes, "
            << static_cast<double>(taken) / static_cast<double>(records.size()) << " a record";
    }
}

class WorkFits : public ::testing::Test {
protected:
    // Series 0 has two letters, series 1 three, series 2 the letters 1 and 2 only.
    const series_list series{{symbol(0), symbol(1), symbol(0)},
                             {symbol(0), symbol(1), symbol(2)},
                             {symbol(1), symbol(2), symbol(1)}};
    gParam params{"absent.cfg", 20};
    run_settings settings;
    // Holds a depth-20 norm over two letters on one thread, not over three.
    machine_capacity machine{depth20_bytes, 1};

    bool fits(const key_map& keymap) {
        ::testing::internal::CaptureStderr();
        const bool ok = work_fits(series, keymap, params, settings, machine);
        err = ::testing::internal::GetCapturedStderr();
        return ok;
    }
    std::string err;
};

TEST_F(WorkFits, TheLargestTargetAlphabetDecides) {
    EXPECT_TRUE(fits({{0, {1}}}));  // source 1 has three letters, but the target two
    EXPECT_EQ(err, "");
    EXPECT_FALSE(fits({{0, {1}}, {1, {0}}}));
    EXPECT_THAT(
        err, StartsWith("vantrel: evaluation depth 20 cannot run over an alphabet of 3 symbols"));
}

TEST_F(WorkFits, TheCostliestPairDecidesTheInferencesTables) {
    params.EVALUATION_DEPTH = 1;
    // Source 0 (two letters) into target 1 (three letters) costs less than the other way.
    const std::uint64_t tolerances = sweep_tolerances(params);
    machine.memory_bytes = inference_bytes({2, 3, 3, tolerances, params.EPS_MIN_});
    EXPECT_TRUE(fits({{1, {0}}}));
    EXPECT_FALSE(fits({{0, {1}}}));
    EXPECT_THAT(err, StartsWith("vantrel: a target series of 2 symbols cannot run from a source "
                                "of 3 symbols over 3 values"));
}

TEST_F(WorkFits, ADelayOfZeroAddsTheLetterItPutsInFront) {
    EXPECT_TRUE(fits({{2, {0}}}));
    settings.first_delay = 0;
    EXPECT_FALSE(fits({{2, {0}}}));
}

// A single inference keeps one thread inside a norm, whatever the thread count; each
// further source or delay is an inference another thread may run at the same time.
TEST_F(WorkFits, OnlyTheThreadsWithInferencesCount) {
    machine.threads = 2;
    settings.first_delay = settings.last_delay = 1;
    EXPECT_TRUE(fits({{0, {1}}}));
    EXPECT_FALSE(fits({{0, {1, 2}}}));
    settings.last_delay = 2;
    EXPECT_FALSE(fits({{0, {1}}}));
}

TEST_F(WorkFits, NothingToRunAlwaysFits) {
    params.EVALUATION_DEPTH = 4000000000u;
    EXPECT_TRUE(fits({}));
    settings.first_delay = 5;
    settings.last_delay = 4;
    EXPECT_TRUE(fits({{1, {0}}}));
}

TEST_F(WorkFits, AHugeDelayRangeIsRefusedBeforeThePairsAreMade) {
    settings.last_delay = 4294967295u;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(records_fit(1, settings, machine));
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, StartsWith("vantrel: the run's 4294967295 inferences cannot be held"));
    // The message says what makes the count, and where it is set.
    EXPECT_THAT(err, HasSubstr("; delays 1 to 4294967295 (-B/-E, -d or OFFSET_MIN/OFFSET_MAX) "
                               "over 1 pair; nothing was run\n"));
}

}  // namespace
