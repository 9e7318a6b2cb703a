// Tests of series loading: the partition, name and key files, the reader choice, validation,
// kept names and the indices of kept series.
#include "driver/series_loading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "foundation/input_bytes.h"
#include "tests/pipe_feed.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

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
    po::variables_map vm;  // no option given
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

// Each case runs both ways of ranking: codes below the length (a table over the codes)
// and codes at or beyond it (a sorted list of the distinct codes).
TEST(RankSymbolsTest, SymbolsBecomeTheirRanksInOrder) {
    struct rank_case {
        std::vector<std::uint32_t> in, ranked, codes;
    };
    const std::vector<rank_case> cases{
        {{}, {}, {}},
        {{0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1}},
        {{2, 1, 1, 2}, {1, 0, 0, 1}, {1, 2}},
        {{0, 2, 2, 0, 2}, {0, 1, 1, 0, 1}, {0, 2}},
        {{7, 5, 5, 5, 7, 7, 5, 5, 7}, {1, 0, 0, 0, 1, 1, 0, 0, 1}, {5, 7}},
        {{0, 1, 1000}, {0, 1, 2}, {0, 1, 1000}},
        {{3, 3}, {0, 0}, {3}},
        {{4294967295u, 0, 4294967294u}, {2, 0, 1}, {0, 4294967294u, 4294967295u}},
    };
    for (const rank_case& c : cases) {
        std::vector<symbol> sequence(c.in.begin(), c.in.end());
        EXPECT_EQ(rank_symbols(sequence), c.codes);
        EXPECT_EQ(sequence, std::vector<symbol>(c.ranked.begin(), c.ranked.end()));
    }
}

TEST(RankSymbolsTest, LongAlphabetsAreShortenedInTheMapping) {
    EXPECT_EQ(describe_ranking({1, 2}), "symbols 1 2 read as 0 1");
    std::vector<std::uint32_t> ten, eleven;
    for (std::uint32_t v = 0; v < 10; ++v) ten.push_back(2 * v);
    EXPECT_EQ(describe_ranking(ten),
              "symbols 0 2 4 6 8 10 12 14 16 18 read as 0 1 2 3 4 5 6 7 8 9");
    for (std::uint32_t v = 0; v < 11; ++v) eleven.push_back(2 * v);
    EXPECT_EQ(describe_ranking(eleven),
              "symbols 0 2 4 6 8 10 12 14 … 20 read as 0 1 2 3 4 5 6 7 … 10");
}

TEST(CheckPartitionsTest, BoundariesMustAscendStrictly) {
    struct partition_case {
        const char* data_type;
        std::vector<double> common;
        std::string partition_file;
        std::vector<std::vector<double>> per_series;
        std::string err;  // empty: accepted
    };
    const std::string file_err = "expected strictly ascending numbers";
    const std::vector<partition_case> cases{
        {"continuous", {}, "", {}, ""},
        {"continuous", {-1, 0, 1.5}, "", {}, ""},
        {"continuous", {0, 0}, "", {}, "common partition boundaries '0 0' (-p): " + file_err},
        {"continuous", {1, 0.5}, "", {}, "common partition boundaries '1 0.5' (-p): " + file_err},
        {"continuous", {std::nan("")}, "", {}, "common partition boundaries 'nan' (-p)"},
        // Only the boundaries the reader uses are checked.
        {"symbolic", {0, 0}, "p.txt", {{0, 0}}, ""},
        {"continuous", {0, 0}, "p.txt", {{0}, {}, {1, 2}}, ""},
        {"continuous", {}, "p.txt", {{0}, {2, 1}}, "p.txt:2: boundaries of series 1 '2 1': "},
    };
    for (const partition_case& c : cases) {
        driver_settings settings;
        settings.data_type = c.data_type;
        settings.partition = c.common;
        settings.partition_file = c.partition_file;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(check_partitions(po::variables_map(), settings, c.per_series), c.err.empty())
            << c.err;
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (c.err.empty())
            EXPECT_EQ(err, "");
        else
            EXPECT_THAT(err, HasSubstr(c.err));
    }
}

// The common partition is named by where it comes from: -p wins over the key of the file.
TEST(CheckPartitionsTest, NamesWhereTheCommonPartitionComesFrom) {
    driver_settings settings;
    settings.config_file = "c.cfg";
    settings.partition = {1, 0};
    po::variables_map with_option;
    with_option.insert({"partition", po::variable_value(settings.partition, false)});
    EXPECT_EQ(common_partition_source(po::variables_map(), settings), "-p");
    EXPECT_EQ(common_partition_source(with_option, settings), "-p");
    settings.configuration_found.held.insert("PARTITION");
    EXPECT_EQ(common_partition_source(with_option, settings), "-p");
    EXPECT_EQ(common_partition_source(po::variables_map(), settings), "PARTITION in c.cfg");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(check_partitions(po::variables_map(), settings, {}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vantrel: common partition boundaries '1 0' (PARTITION in c.cfg): expected "
              "strictly ascending numbers; nothing was run\n");
}

// The boundaries of a partition file, or nothing when it cannot be read whole.
std::optional<std::vector<std::vector<double>>> partitions_of(const std::string& path) {
    std::vector<std::vector<double>> partitions;
    if (!read_partition_file(path, partitions)) return std::nullopt;
    return partitions;
}

TEST_F(SeriesLoadingTest, PartitionFileHoldsOneListPerLine) {
    ::testing::internal::CaptureStderr();
    const auto partitions = partitions_of(file("0.5 1.5\r\n\n-1 +2\t1e1\n3"));
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(partitions);
    EXPECT_EQ(*partitions, (std::vector<std::vector<double>>{{0.5, 1.5}, {}, {-1, 2, 10}, {3}}));
}

// A field that is not a whole number refuses the run: it is quoted whole with its line,
// since a partition read in part would quantise another experiment. Reading stops there.
TEST_F(SeriesLoadingTest, PartitionFieldThatIsNoNumberRefusesTheRun) {
    struct bad_case {
        std::string text;
        std::string message;  // after "vantrel: <file>:"
    };
    const std::string refused = "' is not a number; nothing was run\n";
    const std::vector<bad_case> cases{
        {"0,0.5\n2.5\n", "1: boundary '0,0.5" + refused},
        {"2.5\nzero\n", "2: boundary 'zero" + refused},
        {"1 x 2\n", "1: boundary 'x" + refused},
        {"0.5 1.5abc\n", "1: boundary '1.5abc" + refused},
        {"1 1.5.3\n", "1: boundary '1.5.3" + refused},
        {"1\n1e400\n", "2: boundary '1e400" + refused},
        {"nan\n", "1: boundary 'nan" + refused},
        {"1 2\n3 x\n4 y\n", "2: boundary 'x" + refused},  // the first fault only
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = file(c.text);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(partitions_of(path));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vantrel: " + path + ":" + c.message);
    }
}

const std::string bom = "\xEF\xBB\xBF";

// A blank line before the last line that holds anything is named, with the series it
// leaves without boundaries; the blank lines that end the file are no lines.
TEST_F(SeriesLoadingTest, EmptyPartitionLinesAreNamed) {
    struct empty_line_case {
        std::string text;
        std::vector<std::vector<double>> expected;
        std::vector<int> named;  // 1-based lines named as empty
    };
    const std::vector<empty_line_case> cases{
        {"0.5\n\n1.5\n", {{0.5}, {}, {1.5}}, {2}},
        {"\n \t\r\n2\n", {{}, {}, {2}}, {1, 2}},
        {"0.5\r\n1.5\r\n\r\n\n  \n", {{0.5}, {1.5}}, {}},
        {"\n\n", {}, {}},
        {bom + "0.5 1\n", {{0.5, 1}}, {}},
    };
    for (const empty_line_case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = file(c.text);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(partitions_of(path), c.expected);
        std::string expected;
        for (const int line : c.named)
            expected += "vantrel: " + path + ":" + std::to_string(line) + ": empty line: series " +
                        std::to_string(line - 1) +
                        " gets no boundaries, so every value reads as symbol 0\n";
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
    }
}

// A name is its whole line but for a byte-order mark starting the file and the carriage
// return of a CRLF line end; the blank lines that end the file are no names.
TEST_F(SeriesLoadingTest, NamesAreWholeLines) {
    using names = std::vector<std::string>;
    const std::vector<std::pair<std::string, names>> cases{
        {"first name\n\nthird\r\n", {"first name", "", "third"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {bom + "a\r\nb", {"a", "b"}},
        {" a b \n\rc\r\r\n", {" a b ", "\rc\r"}},
        {"a\n" + bom + "b\n", {"a", bom + "b"}},
        {"a\n \n\nb\n\n\r\n \n", {"a", " ", "", "b"}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) {
        names got;
        EXPECT_TRUE(read_name_file(file(text), got));
        EXPECT_EQ(got, expected);
    }
}

// A file name ends at its first NUL byte, so a name holding one is refused, by its line.
TEST_F(SeriesLoadingTest, NameWithANulByteIsRefused) {
    const std::string path = file(std::string("x\0p\ny\0q\n", 8));
    std::vector<std::string> names;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(read_name_file(path, names));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vantrel: " + path +
                  ":1: name 'x\\x00p' holds a NUL byte, which no file name can hold; nothing "
                  "was run\n");
}

// The selector is the first line alone; the later lines that hold anything are named, from
// the first to the last of them, and blank ones are passed over.
TEST_F(SeriesLoadingTest, KeyFileGivesItsFirstLine) {
    struct key_case {
        std::string text, key;
        std::string unread;  // "line 2 is" / "lines 2 to 3 are"; empty: nothing said
    };
    const std::vector<key_case> cases{
        {"0 : 1\n2:3\n", "0 : 1", "line 2 is"},
        {":\r\n", ":", ""},
        {bom + "0:1\r\n1:0\r\n", "0:1", "line 2 is"},
        {"0:1\n\n2:0\n1:2\n \t\n\r\n\n", "0:1", "lines 3 to 4 are"},
        {"\n0:1\n", "", "line 2 is"},
        {"0:1\n\n  \r\n", "0:1", ""},
        {bom, "", ""},
        {"0:1", "0:1", ""},
        {"", "", ""},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = file(c.text);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(read_key_file(path), c.key);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  c.unread.empty() ? ""
                                   : "vantrel: " + path + ": " + c.unread +
                                         " not read: the selector is the first line; join "
                                         "groups with '|'\n");
    }
}

}  // namespace
