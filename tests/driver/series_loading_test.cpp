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
    settings.keys_in_file.insert("PARTITION");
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

// The check opens the file and reads nothing; an input of the run refuses the run there.
TEST_F(SeriesLoadingTest, UnreadableFilesAreNamedOnStandardError) {
    for (const std::string& path : {dir_ + "/missing", dir_}) {
        EXPECT_FALSE(check_readable(path));
        EXPECT_EXIT(
            {
                input_bytes::name_input(path, {"partition file", "-P"});
                check_readable(path);
            },
            ::testing::ExitedWithCode(1), "cannot open partition file '" + path + "' \\(-P\\): ");
    }
    EXPECT_TRUE(check_readable(file("")));
}

// Once the series are read, the run reads its data file no more: a stream's bytes are not
// kept for a later reader.
TEST_F(SeriesLoadingTest, ReaderReleasesAStreamedDataFile) {
    pipe_feed::test_pipe p("0 1 0\n1 0 1\n");
    p.finish_writing();
    input_bytes::name_input(p.path(), {"data file", "-f"});
    settings.data_file = p.path();
    settings.data_type = "symbolic";
    EXPECT_EQ(make_reader(vm, settings, {}).data.size(), 2u);
    input_bytes::source later(p.path());
    EXPECT_EQ(later.next_bytes(), "") << "the pipe is at its end";
}

TEST_F(SeriesLoadingTest, ReaderFollowsDataTypeAndPartitionFile) {
    settings.data_file = file("0 1 2\n");
    settings.partition = {1.5};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(make_reader(vm, settings, {}).data[0], letters({0, 0, 1}));
    settings.partition_file = "p.txt";
    EXPECT_EQ(make_reader(vm, settings, {{0.5}}).data[0], letters({0, 1, 1}));
    settings.data_type = "symbolic";
    EXPECT_EQ(make_reader(vm, settings, {{0.5}}).data[0], letters({0, 1, 2}));
    ::testing::internal::GetCapturedStderr();
}

TEST_F(SeriesLoadingTest, CommonPartitionTakesDerivativeAndOrientation) {
    settings.data_file = file("1 2\n3 6\n");
    settings.data_dir = "column";
    settings.use_derivative = true;
    settings.partition = {1.5, 2.5};
    const data_reader r = make_reader(vm, settings, {});
    ASSERT_EQ(r.data.size(), 2u);
    EXPECT_EQ(r.data[0], letters({0, 1}));  // 1, then 3 − 1
    EXPECT_EQ(r.data[1], letters({1, 2}));  // 2, then 6 − 2
}

// Boundaries and first differences the chosen reader does not take are named as ignored,
// each once, and so is continuous data without any boundaries.
TEST_F(SeriesLoadingTest, IgnoredSettingsAreNamed) {
    struct ignored_case {
        const char* data_type;
        const char* partition_file;
        std::vector<double> partition;
        bool from_key;  // PARTITION in c.cfg rather than -p
        bool use_derivative;
        std::string err;  // empty: standard error stays empty
    };
    const std::string symbols =
        " is ignored with symbolic data: the symbols are read as they are\n";
    const std::string per_series =
        " is ignored: the partition file p.txt (-P) gives each series its boundaries\n";
    const std::string no_differences_by_file =
        "vantrel: -u true is ignored with a partition file (-P): the values are quantised as "
        "read, without first differences\n";
    const std::string no_differences_by_type =
        "vantrel: -u true is ignored with symbolic data: the symbols are read as they are, "
        "without first differences\n";
    const std::string no_boundaries =
        "vantrel: no partition boundaries (-p, -P or PARTITION): every value reads as symbol 0\n";
    const std::string key = "vantrel: PARTITION ";
    const std::string both = "vantrel: -P p.txt" + symbols;  // after the -p line
    const std::vector<ignored_case> cases{
        {"continuous", "", {1.5}, false, true, ""},
        {"continuous", "", {1.5}, true, false, ""},
        {"continuous", "p.txt", {}, false, false, ""},
        {"symbolic", "", {}, false, false, ""},
        {"continuous", "p.txt", {}, false, true, no_differences_by_file},
        {"symbolic", "", {}, false, true, no_differences_by_type},
        {"symbolic", "", {0.5, 2}, false, false, "vantrel: -p 0.5 2" + symbols},
        {"symbolic", "", {0.5}, true, false, key + "0.5 in c.cfg" + symbols},
        {"symbolic", "p.txt", {}, false, false, "vantrel: -P p.txt" + symbols},
        {"symbolic", "p.txt", {0.5}, false, false, "vantrel: -p 0.5" + symbols + both},
        {"continuous", "p.txt", {0}, false, false, "vantrel: -p 0" + per_series},
        {"continuous", "p.txt", {0}, true, false, key + "0 in c.cfg" + per_series},
        {"continuous", "", {}, false, false, no_boundaries},
        {"continuous", "", {}, false, true, no_boundaries},
    };
    settings.data_file = file("1 3 6\n");
    settings.config_file = "c.cfg";
    for (const ignored_case& c : cases) {
        SCOPED_TRACE(c.err);
        settings.data_type = c.data_type;
        settings.partition_file = c.partition_file;
        settings.partition = c.partition;
        settings.keys_in_file.clear();
        if (c.from_key) settings.keys_in_file.insert("PARTITION");
        settings.use_derivative = c.use_derivative;
        ::testing::internal::CaptureStderr();
        make_reader(vm, settings, {{1.5}});
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
    }
}

TEST_F(SeriesLoadingTest, IndicesReferToKeptSeries) {
    settings.selector = "1:0";
    ASSERT_FALSE(select({{0, 1}, {4, 4}, {1, 0, 1}}));
    ASSERT_EQ(chosen.series.size(), 2u);
    EXPECT_EQ(chosen.series[1], letters({1, 0, 1}));  // index 1 is the third variable
    EXPECT_EQ(chosen.keymap, (key_map{{0, {1}}}));
}

// Names are used only when every kept series has one. A names file that leaves a kept series
// unnamed, or holds names past the series of the data file, is named with its counts; one
// that is shorter but names every kept series (the others were dropped) is used silently.
TEST_F(SeriesLoadingTest, NamesAreUsedOnlyWhenEveryKeptSeriesHasOne) {
    struct name_case {
        std::vector<std::vector<std::uint32_t>> letters;
        std::vector<std::string> names;
        std::vector<std::string> used;
        std::string err;  // the line about the names file, after "vantrel: n.txt: "
    };
    const std::string by_index = " none, so every series is known by its index";
    const std::vector<name_case> cases{
        {{{0, 1}, {1, 0}}, {"a", "b"}, {"a", "b"}, ""},
        {{{0, 1}, {1, 0}},
         {"a", "b", "extra"},
         {"a", "b"},
         "3 names for 2 series: 'extra' names no series and is unused"},
        {{{0, 1}},
         {"a", "b", "c", "d", "e", "f", "", "h"},
         {"a"},
         "8 names for 1 series: 'b', 'c', 'd', 'e', 'f' and 2 more name no series and are "
         "unused"},
        {{{0, 1}, {1, 0}}, {"a"}, {}, "1 name for 2 series: series 1 has" + by_index},
        {{{0, 1}, {1, 0}, {0, 1}},
         {},
         {},
         "0 names for 3 series: series 0, 1 and 2 have" + by_index},
        {{{0, 1}, {1, 0}, {1, 1}, {0, 1}},
         {"a"},
         {},
         "1 name for 4 series: series 1 and 3 have" + by_index},
        {{{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}},
         {},
         {},
         "0 names for 7 series: series 0, 1, 2, 3, 4 and 2 more have" + by_index},
        // The unnamed variable was dropped by validation, so every kept series is named.
        {{{0, 1}, {1, 0}, {2, 2}}, {"a", "b"}, {"a", "b"}, ""},
    };
    settings.name_file = "n.txt";
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.err);
        ::testing::internal::CaptureStderr();
        ASSERT_FALSE(select(c.letters, c.names));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(chosen.names, c.used);
        const std::size_t at = err.find("vantrel: n.txt: ");
        if (c.err.empty()) {
            EXPECT_EQ(at, std::string::npos) << err;
        } else {
            ASSERT_NE(at, std::string::npos) << err;
            EXPECT_EQ(err.substr(at), "vantrel: n.txt: " + c.err + "\n");
        }
    }
    // Without a names file nothing is said about names.
    settings.name_file.clear();
    ::testing::internal::CaptureStderr();
    ASSERT_FALSE(select({{0, 1}, {1, 0}}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A data file without any series is named, besides the stated text.
TEST_F(SeriesLoadingTest, NoSeriesLeftEndsTheRunWithStatus1) {
    settings.data_file = "d.txt";
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(select({{0, 0}, {}}), 1);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), Not(HasSubstr("holds no series")));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(select({}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vantrel: d.txt holds no series: it is empty or blank\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              " EMPTY INPUT OR SINGLE SYMBOL INPUT \n EMPTY INPUT OR SINGLE SYMBOL INPUT \n");
}

// Each kept series reaches the run ranked; one whose codes were not 0 … k−1 is named with
// its mapping by its variable number in the data file, and a dropped one is named too.
TEST_F(SeriesLoadingTest, DroppedAndRecodedSeriesAreNamed) {
    struct named_case {
        std::vector<std::vector<std::uint32_t>> letters;
        std::vector<std::string> names;
        std::vector<std::vector<std::uint32_t>> kept;
        std::string err;
    };
    const std::string kept_note =
        " series kept; series indices in the outputs count the kept series only\n";
    const std::vector<named_case> cases{
        {{{0, 1}, {1, 0, 2}}, {}, {{0, 1}, {1, 0, 2}}, ""},
        {{{5, 7, 5}, {0, 1}},
         {},
         {{0, 1, 0}, {0, 1}},
         "vantrel: series 0: symbols 5 7 read as 0 1\n"},
        {{{4, 4}, {0, 1}, {}, {2, 1}},
         {"a", "b", "c", "d"},
         {{0, 1}, {1, 0}},
         "vantrel: series 0 (a) dropped: it holds only the symbol 4\n"
         "vantrel: series 2 (c) dropped: it is empty\n"
         "vantrel: series 3 (d): symbols 1 2 read as 0 1\n"
         "vantrel: 2 of 4" +
             kept_note},
        // Names are looked up by variable number even when too few to be used.
        {{{3, 3}, {0, 2}, {0, 1}},
         {"a", "b"},
         {{0, 1}, {0, 1}},
         "vantrel: series 0 (a) dropped: it holds only the symbol 3\n"
         "vantrel: series 1 (b): symbols 0 2 read as 0 1\n"
         "vantrel: 2 of 3" +
             kept_note},
    };
    for (const named_case& c : cases) {
        ::testing::internal::CaptureStderr();
        ASSERT_FALSE(select(c.letters, c.names));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
        ASSERT_EQ(chosen.series.size(), c.kept.size());
        for (std::size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(chosen.series[i], std::vector<symbol>(c.kept[i].begin(), c.kept[i].end()));
    }
}

TEST_F(SeriesLoadingTest, AlphabetBeyondMemoryEndsTheRun) {
    std::vector<std::uint32_t> many(std::size_t{largest_symbol} + 1);
    for (std::uint32_t v = 0; v <= largest_symbol; ++v) many[v] = 3 * v;
    settings.data_file = "d.txt";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(select({{0, 1}, many}));  // the largest alphabet still runs
    EXPECT_EQ(chosen.series[1].back(), symbol(largest_symbol));
    many.push_back(1);
    EXPECT_EQ(select({{0, 1}, many}, {"x", "y"}), 1);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("vantrel: d.txt: series 1 (y) holds 4097 distinct symbols, more "
                          "than the 4096 a run can hold in memory; nothing was run\n"));
}

TEST_F(SeriesLoadingTest, ScalarDirectionKeepsTheFirstTwoSeries) {
    settings.run.scalar_dir = true;
    ::testing::internal::CaptureStderr();
    ASSERT_FALSE(select({{0, 1}, {1, 0}, {1, 1}}));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(chosen.series.size(), 2u);  // the third is never looked at
    EXPECT_EQ(chosen.taking_part, 2u);
    settings.data_file = "d.txt";
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(select({{0, 1}}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vantrel: -j needs two series; d.txt holds 1; nothing was run\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), " not enough data vars\n");
}

// The scalar direction value compares series 0 with series 1: when validation drops one
// of them the run is refused, naming -j and the series, counted as the line before counts.
// Self pairs (-S) would only give a value of one series with itself.
TEST_F(SeriesLoadingTest, ScalarDirectionWithoutBothSeriesIsRefused) {
    settings.run.scalar_dir = true;
    const std::string kept =
        "vantrel: 1 of 2 series kept; series indices in the outputs count the kept series only\n";
    for (const bool include_self : {false, true}) {
        SCOPED_TRACE(include_self);
        settings.include_self = include_self;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(select({{0, 1}, {1, 1}, {1, 0}}, {"a", "b"}), 1);
        EXPECT_THAT(
            ::testing::internal::GetCapturedStderr(),
            HasSubstr(kept + "vantrel: -j: the scalar direction value needs series 0 and 1, but "
                             "series 1 (b) was dropped (1 of 2 series kept); nothing was run\n"));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(select({{2, 2}, {1, 0}}), 1);
        EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                    HasSubstr(kept + "vantrel: -j: the scalar direction value needs series 0 and "
                                     "1, but series 0 was dropped"));
    }
}

TEST_F(SeriesLoadingTest, IncludeSelfReachesTheSelector) {
    settings.include_self = true;
    settings.selector = "0:0";
    ASSERT_FALSE(select({{0, 1}}));
    EXPECT_EQ(chosen.keymap, (key_map{{0, {0}}}));
}

}  // namespace
