// Tests of series loading: the partition, name and key files, the reader choice, validation,
// kept names and the indices of kept series.
#include "driver/series_loading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class SeriesLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("VANTREL_TEST_TMP");
        std::string pattern = std::string(base ? base : "/tmp") + "/series_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string file(const std::string& text) {
        const std::string path = dir_ + "/f" + std::to_string(count_++);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Selection over streams built from letter lists, with the given names and settings.
    std::optional<int> select(const std::vector<std::vector<std::uint32_t>>& letters,
                              const std::vector<std::string>& names = {}) {
        std::vector<Symbolic_string_> streams;
        for (const auto& l : letters) streams.emplace_back(std::vector<symbol>(l.begin(), l.end()));
        chosen = selection();
        return select_series(streams, names, settings, chosen);
    }

    std::string dir_;
    int count_ = 0;
    driver_settings settings;
    selection chosen;
};

std::vector<symbol> letters(std::initializer_list<std::uint32_t> l) { return {l.begin(), l.end()}; }

TEST(ValidateTest, NeedsTwoDistinctSymbols) {
    EXPECT_FALSE(validate({}));
    EXPECT_FALSE(validate(letters({3})));
    EXPECT_FALSE(validate(letters({2, 2, 2})));
    EXPECT_TRUE(validate(letters({2, 2, 0})));
}

TEST(CheckSymbolsTest, RefusesSymbolsAboveTheLargest) {
    EXPECT_TRUE(check_symbols({letters({0, largest_symbol}), {}}, "d.txt"));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(check_symbols({letters({0}), letters({1, largest_symbol + 1})}, "d.txt"));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("d.txt: variable 1 holds the symbol 1048576, above 1048575"));
}

TEST_F(SeriesLoadingTest, PartitionFileHoldsOneListPerLine) {
    const auto partitions = read_partition_file(file("0.5 1.5\r\n\n-1 x 2\n3"));
    ASSERT_EQ(partitions.size(), 4u);
    EXPECT_THAT(partitions[0], ElementsAre(0.5, 1.5));
    EXPECT_TRUE(partitions[1].empty());
    EXPECT_THAT(partitions[2], ElementsAre(-1.0));
    EXPECT_THAT(partitions[3], ElementsAre(3.0));
}

TEST_F(SeriesLoadingTest, NamesAreWholeLines) {
    EXPECT_THAT(read_name_file(file("first name\n\nthird\r\n")),
                ElementsAre("first name", "", "third\r"));
}

TEST_F(SeriesLoadingTest, KeyFileGivesItsFirstLine) {
    EXPECT_EQ(read_key_file(file("0 : 1\n2:3\n")), "0 : 1");
    EXPECT_EQ(read_key_file(file(":\r\n")), ":\r");
    EXPECT_EQ(read_key_file(file("")), "");
}

TEST_F(SeriesLoadingTest, UnreadableFilesAreNamedOnStandardError) {
    for (const std::string& path : {dir_ + "/missing", dir_}) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(check_readable(path, "partition"));
        EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                    HasSubstr("cannot open partition file '" + path + "'"));
    }
    EXPECT_TRUE(check_readable(file(""), "data"));
}

TEST_F(SeriesLoadingTest, ReaderFollowsDataTypeAndPartitionFile) {
    settings.data_file = file("0 1 2\n");
    settings.partition = {1.5};
    EXPECT_EQ(make_reader(settings, {}).data[0], letters({0, 0, 1}));
    settings.partition_file = "p.txt";
    EXPECT_EQ(make_reader(settings, {{0.5}}).data[0], letters({0, 1, 1}));
    settings.data_type = "symbolic";
    EXPECT_EQ(make_reader(settings, {{0.5}}).data[0], letters({0, 1, 2}));
}

TEST_F(SeriesLoadingTest, CommonPartitionTakesDerivativeAndOrientation) {
    settings.data_file = file("1 2\n3 6\n");
    settings.data_dir = "column";
    settings.use_derivative = true;
    settings.partition = {1.5, 2.5};
    const data_reader r = make_reader(settings, {});
    ASSERT_EQ(r.data.size(), 2u);
    EXPECT_EQ(r.data[0], letters({0, 1}));  // 1, then 3 − 1
    EXPECT_EQ(r.data[1], letters({1, 2}));  // 2, then 6 − 2
}

TEST_F(SeriesLoadingTest, IndicesReferToKeptSeries) {
    settings.selector = "1:0";
    ASSERT_FALSE(select({{0, 1}, {4, 4}, {1, 0, 1}}));
    ASSERT_EQ(chosen.series.size(), 2u);
    EXPECT_EQ(chosen.series[1], letters({1, 0, 1}));  // index 1 is the third variable
    EXPECT_EQ(chosen.keymap, (key_map{{0, {1}}}));
}

TEST_F(SeriesLoadingTest, NamesAreUsedOnlyWhenEveryKeptSeriesHasOne) {
    ASSERT_FALSE(select({{0, 1}, {1, 0}}, {"a", "b", "extra"}));
    EXPECT_THAT(chosen.names, ElementsAre("a", "b"));
    ASSERT_FALSE(select({{0, 1}, {1, 0}}, {"a"}));
    EXPECT_TRUE(chosen.names.empty());
    // The unnamed variable was dropped by validation, so every kept series is named.
    ASSERT_FALSE(select({{0, 1}, {1, 0}, {2, 2}}, {"a", "b"}));
    EXPECT_THAT(chosen.names, ElementsAre("a", "b"));
}

TEST_F(SeriesLoadingTest, NoSeriesLeftEndsTheRunWithStatus1) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(select({{0, 0}, {}}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), " EMPTY INPUT OR SINGLE SYMBOL INPUT \n");
}

TEST_F(SeriesLoadingTest, ScalarDirectionKeepsTheFirstTwoSeries) {
    settings.run.scalar_dir = true;
    ASSERT_FALSE(select({{0, 1}, {1, 1}, {1, 0}}));
    ASSERT_EQ(chosen.series.size(), 1u);  // the third is never looked at
    EXPECT_TRUE(chosen.keymap.empty());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(select({{0, 1}}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), " not enough data vars\n");
}

TEST_F(SeriesLoadingTest, IncludeSelfReachesTheSelector) {
    settings.include_self = true;
    settings.selector = "0:0";
    ASSERT_FALSE(select({{0, 1}}));
    EXPECT_EQ(chosen.keymap, (key_map{{0, {0}}}));
}

}  // namespace
