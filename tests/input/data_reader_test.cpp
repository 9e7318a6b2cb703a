// Tests of the data-file reader: both orientations, the three value kinds, the data-length
// limit, names, first differences, and the field reading rules.
#include "input/data_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using series = std::vector<std::vector<std::uint32_t>>;

// Boundaries 0.5, 1.5, …, 20.5: every integer 0 … 20 becomes the symbol of its own value.
const std::vector<double> identity = [] {
    std::vector<double> p;
    for (int i = 0; i <= 20; ++i) p.push_back(i + 0.5);
    return p;
}();

class DataReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("VANTREL_TEST_TMP");
        std::string pattern = std::string(base ? base : "/tmp") + "/data_reader_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes `text` to a fresh file and returns its path.
    std::string file(const std::string& text) {
        const std::string path = dir_ + "/f" + std::to_string(count_++) + ".txt";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static series values(const data_reader& r) {
        series out;
        for (const auto& v : r.data) {
            out.emplace_back();
            for (symbol s : v) out.back().push_back(s.value);
        }
        return out;
    }

    std::string dir_;
    int count_ = 0;
};

constexpr std::uint32_t unlimited = 100000000;

// Continuous data with the common partition, no names, no differences.
series common(const std::string& path, const std::string& orientation,
              std::vector<double> partition, std::uint32_t limit = unlimited) {
    data_reader r(path, orientation, std::move(partition), limit, false, false);
    series out;
    for (const auto& v : r.data) {
        out.emplace_back();
        for (symbol s : v) out.back().push_back(s.value);
    }
    return out;
}

TEST_F(DataReaderTest, AcrossQuantisesEachLineAsOneVariable) {
    EXPECT_EQ(common(file("1 2 3\n4 5\n"), "across", {2.5}), (series{{0, 0, 1}, {1, 1}}));
}

TEST_F(DataReaderTest, QuantisationIsStrictAndUnsorted) {
    // A value equal to a boundary goes above it; no boundaries give symbol 0 throughout.
    EXPECT_EQ(common(file("2.0 0.5 1.0"), "across", {1.0, 2.0}), (series{{2, 0, 1}}));
    EXPECT_EQ(common(file("-7 0 1e9"), "across", {}), (series{{0, 0, 0}}));
    // Boundaries are used in the given order: 5 is not below 3, but below 10.
    EXPECT_EQ(common(file("5"), "across", {3, 10, 1}), (series{{1}}));
}

TEST_F(DataReaderTest, LineEndingsAndBlanksAddNoValues) {
    EXPECT_EQ(common(file("1 2 3 \t\r\n"), "across", identity), (series{{1, 2, 3}}));
    EXPECT_EQ(common(file("  1\t2\r\n3\r\n"), "across", identity), (series{{1, 2}, {3}}));
    // The last line counts without a final newline; a final newline adds no line.
    EXPECT_EQ(common(file("1\n2"), "across", identity), (series{{1}, {2}}));
}

TEST_F(DataReaderTest, BlankLineAcrossIsAVariableWithoutValues) {
    EXPECT_EQ(common(file("1\n\n2\n"), "across", identity), (series{{1}, {}, {2}}));
}

// The blank lines after the last line that holds anything (empty, whitespace only, CRLF)
// are no variables across, whatever the value kind; blank lines before it still are. In
// the column layout no blank line adds anything.
TEST_F(DataReaderTest, TrailingBlankLinesAreNoVariables) {
    struct trailing_case {
        std::string text;
        std::string orientation;
        int reader;  // 0 common partition, 1 per-variable partitions (one per line), 2 symbolic
        series expected;
    };
    const trailing_case cases[] = {
        {"1 2\n3\n\n", "across", 0, {{1, 2}, {3}}},
        {"1\r\n2\r\n\r\n \t\r\n\n", "across", 0, {{1}, {2}}},
        {"1\n\n \n2\n\n", "across", 0, {{1}, {}, {}, {2}}},
        {"\n\n", "across", 0, {}},
        {"1\n2\n3\n\n", "across", 1, {{1}, {2}, {3}}},
        {"1\r\n\r\n3\r\n\r\n  \r\n", "across", 1, {{1}, {}, {3}}},
        {"4 5\n6\n\n\n", "across", 2, {{4, 5}, {6}}},
        {"1 2\n\n3 4\n\n \r\n", "column", 0, {{1, 3}, {2, 4}}},
        {"1 2\n3 4\n\n\n", "column", 1, {{1, 3}, {2, 4}}},
        {"1 2\n\n3 4\n\n", "column", 2, {{1, 3}, {2, 4}}},
    };
    for (const trailing_case& c : cases) {
        SCOPED_TRACE(c.orientation + " " + std::to_string(c.reader) + ": " + c.text);
        const std::string path = file(c.text);
        // As many boundary vectors as the file has lines that hold anything.
        const std::vector<std::vector<double>> exact(c.orientation == "across" ? 3 : 2, identity);
        ::testing::internal::CaptureStderr();
        series got;
        if (c.reader == 0) {
            got = common(path, c.orientation, identity);
        } else if (c.reader == 1) {
            got = values(data_reader(path, c.orientation, exact, unlimited, false));
        } else {
            got = values(data_reader(path, c.orientation, unlimited, false));
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(DataReaderTest, TrailingBlankLinesHaveNoNames) {
    data_reader r(file("a 1\n\nb 2\n\n  \n"), "across", identity, unlimited, true, false);
    EXPECT_EQ(values(r), (series{{1}, {}, {2}}));
    EXPECT_EQ(r.keys_, (std::map<std::string, int>{{"a", 0}, {"", 1}, {"b", 2}}));
}

// A value is a whole field: a field that only begins like a number ends the values of its
// line, and nothing of it is kept.
TEST_F(DataReaderTest, TextEndsTheValuesOfItsLine) {
    EXPECT_EQ(common(file("1 2 x 4\n2abc 3\n5 1.5.3\n6 1-2-3\n"), "across", identity),
              (series{{1, 2}, {}, {5}, {6}}));
}

// Every line whose values end at text that is no value is named on standard error, with
// the text, the character where it begins and the number of values kept; lines that end in
// blanks or at the data-length limit are not. (Rows of the column layout: see below.)
TEST_F(DataReaderTest, CutLinesAreNamed) {
    struct cut_case {
        const char* text;
        const char* orientation;
        int reader;  // 0 common partition, 1 per-variable partitions, 2 symbolic
        std::uint32_t limit;
        series expected;
        std::vector<std::string> messages;  // after "<file>:"
    };
    const std::string ignored = "; the rest of the line is ignored ";
    const cut_case cases[] = {
        {"1 2 nan 4\n",
         "across",
         0,
         unlimited,
         {{1, 2}},
         {"1: value 'nan' is not a finite number" + ignored + "(character 5, 2 values kept)"}},
        {"inf\n3 1e400 -inf\n",
         "across",
         0,
         unlimited,
         {{}, {3}},
         {"1: value 'inf' is not a finite number" + ignored + "(character 1, 0 values kept)",
          "2: value '1e400' is not a finite number" + ignored + "(character 3, 1 value kept)"}},
        {"2abc 3\n",
         "across",
         1,
         unlimited,
         {{}},
         {"1: value '2abc' is not a finite number" + ignored + "(character 1, 0 values kept)"}},
        {"1 1.5.3 2\n",
         "across",
         0,
         unlimited,
         {{1}},
         {"1: value '1.5.3' is not a finite number" + ignored + "(character 3, 1 value kept)"}},
        {"1 -3 4\n2.9\n",
         "across",
         2,
         unlimited,
         {{1}, {}},
         {"1: symbolic value '-3' is not an unsigned 32-bit number" + ignored +
              "(character 3, 1 value kept)",
          "2: symbolic value '2.9' is not an unsigned 32-bit number" + ignored +
              "(character 1, 0 values kept)"}},
        {"3 1.5 4\n5 6 2x\n",
         "across",
         2,
         unlimited,
         {{3}, {5, 6}},
         {"1: symbolic value '1.5' is not an unsigned 32-bit number" + ignored +
              "(character 3, 1 value kept)",
          "2: symbolic value '2x' is not an unsigned 32-bit number" + ignored +
              "(character 5, 2 values kept)"}},
        // Bytes outside printable text are shown escaped; a long field is shortened.
        {"1 \x01\\9\n",
         "across",
         0,
         unlimited,
         {{1}},
         {"1: value '\\x01\\x5c9' is not a finite number" + ignored +
          "(character 3, 1 value kept)"}},
        {"5 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n",
         "across",
         0,
         unlimited,
         {{5}},
         {"1: value 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...' is not a finite number" +
          ignored + "(character 3, 1 value kept)"}},
        // No cut: blanks at the end, the limit reached before the text, an empty line.
        {"1 2 \t\r\n\n3\n", "across", 0, unlimited, {{1, 2}, {}, {3}}, {}},
        {"1 2 x\n", "across", 0, 2, {{1, 2}}, {}},
        {"1 2 x\n", "across", 2, 2, {{1, 2}}, {}},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = file(c.text);
        ::testing::internal::CaptureStderr();
        series got;
        if (c.reader == 0) {
            got = common(path, c.orientation, identity, c.limit);
        } else if (c.reader == 1) {
            got =
                values(data_reader(path, c.orientation,
                                   std::vector<std::vector<double>>(3, identity), c.limit, false));
        } else {
            got = values(data_reader(path, c.orientation, c.limit, false));
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.expected);
        std::string expected;
        for (const std::string& m : c.messages) expected += "vantrel: " + path + ":" + m + "\n";
        EXPECT_EQ(err, expected);
    }
}

// The series of 2000 values whose 11th is not a number keeps 10 and says so.
TEST_F(DataReaderTest, LongSeriesCutEarlyIsNamed) {
    std::string line;
    for (int i = 0; i < 2000; ++i) line += (i == 10 ? "nan " : "0.25 ");
    const std::string path = file(line + "\n");
    ::testing::internal::CaptureStderr();
    const series got = common(path, "across", {0.5});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vantrel: " + path +
                  ":1: value 'nan' is not a finite number; the rest of the line is ignored "
                  "(character 51, 10 values kept)\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 10u);
}

TEST_F(DataReaderTest, OverflowEndsTheLineAndUnderflowIsZero) {
    EXPECT_EQ(common(file("1 1e400 2\n3 1e-400 4"), "across", identity), (series{{1}, {3, 0, 4}}));
}

// In the column layout no value moves to another series: the first row of values sets the
// series, and a later row with another number of fields, or whose values end at text that
// is no value, cuts every series there (nothing of it is kept, reading stops) and is named
// once. Blank rows add nothing, and the data-length limit still ends the reading.
TEST_F(DataReaderTest, ColumnRowsCutEverySeries) {
    struct row_case {
        const char* text;
        int reader;  // 0 common partition, 1 per-variable partitions, 2 symbolic
        std::uint32_t limit;
        series expected;
        std::string message;  // after "<file>:"; empty: nothing is said
    };
    const std::string cut = "; every series is cut here (";
    const row_case cases[] = {
        // Fewer fields: the row's values would otherwise go to the series before theirs.
        {"1 2 3\n4 5 6\n7 8\n9 10 11\n",
         0,
         unlimited,
         {{1, 4}, {2, 5}, {3, 6}},
         "3: 2 fields where the first row has 3" + cut + "2 rows kept)"},
        {"1 2\n3\n",
         1,
         unlimited,
         {{1}, {2}},
         "2: 1 field where the first row has 2" + cut + "1 row kept)"},
        // More fields, also at the first row after a blank one.
        {"1 2\n3 4 5\n6 7\n",
         2,
         unlimited,
         {{1}, {2}},
         "2: 3 fields where the first row has 2" + cut + "1 row kept)"},
        {"\n1 2\n\n3 4 5 x\n",
         0,
         unlimited,
         {{1}, {2}},
         "4: 4 fields where the first row has 2" + cut + "1 row kept)"},
        // A token that is no value, in the middle or at the end of a row.
        {"1 2 3\n4 x 6\n7 8 9\n",
         0,
         unlimited,
         {{1}, {2}, {3}},
         "2: value 'x' is not a finite number" + cut + "character 3, 1 row kept)"},
        {"1 2\n3 4\n5 4e1x\n",
         1,
         unlimited,
         {{1, 3}, {2, 4}},
         "3: value '4e1x' is not a finite number" + cut + "character 3, 2 rows kept)"},
        {"1 2\n3 -4\n",
         2,
         unlimited,
         {{1}, {2}},
         "2: symbolic value '-4' is not an unsigned 32-bit number" + cut +
             "character 3, 1 row kept)"},
        // In the first row: the series it sets stay empty.
        {"7 x 9\n1 2 3\n",
         2,
         unlimited,
         {{}, {}, {}},
         "1: symbolic value 'x' is not an unsigned 32-bit number" + cut +
             "character 3, 0 rows kept)"},
        // A first row that starts with no value holds column names: it is skipped, once.
        {"a b c\n1 2 3\n4 5 6\n",
         0,
         unlimited,
         {{1, 4}, {2, 5}, {3, 6}},
         "1: value 'a' is not a finite number: the first row holds no value, so it is read as "
         "column names and skipped"},
        {"\nx y\n1 2\n",
         2,
         unlimited,
         {{1}, {2}},
         "2: symbolic value 'x' is not an unsigned 32-bit number: the first row holds no value, "
         "so it is read as column names and skipped"},
        // Blank rows, blanks ending a row and blank lines ending the file cut nothing.
        {"\n1 2\n\n \t\n3 4 \t\r\n\n \r\n", 0, unlimited, {{1, 3}, {2, 4}}, ""},
        {"1 2\n\n3 4\n\n", 2, unlimited, {{1, 3}, {2, 4}}, ""},
        // The limit ends the reading before a row that would cut; a cut before it wins.
        {"1 2\n3 4\n5\n", 0, 2, {{1, 3}, {2, 4}}, ""},
        {"1 2\n3\n5 6\n",
         0,
         2,
         {{1}, {2}},
         "2: 1 field where the first row has 2" + cut + "1 row kept)"},
    };
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = file(c.text);
        ::testing::internal::CaptureStderr();
        series got;
        if (c.reader == 0) {
            got = common(path, "column", identity, c.limit);
        } else if (c.reader == 1) {
            got = values(data_reader(path, "column", std::vector<std::vector<double>>(3, identity),
                                     c.limit, false));
        } else {
            got = values(data_reader(path, "column", c.limit, false));
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  c.message.empty() ? "" : "vantrel: " + path + ":" + c.message + "\n");
    }
}

// Only the first row is held against the partition list: a later, wider row cuts the
// series instead.
TEST_F(DataReaderTest, WiderLaterRowIsACutNotAShortPartitionList) {
    const std::string path = file("1\n1 2\n");
    ::testing::internal::CaptureStderr();
    data_reader r(path, "column", {{1.0}}, unlimited, false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vantrel: " + path +
                  ":2: 2 fields where the first row has 1; every series is cut here (1 row "
                  "kept)\n");
    EXPECT_EQ(values(r), (series{{1}}));
}

TEST_F(DataReaderTest, OrientationIsCaseSensitive) {
    EXPECT_EQ(common(file("1 2\n3 4\n"), "Across", identity), (series{{1, 3}, {2, 4}}));
}

TEST_F(DataReaderTest, DataLengthLimitsValuesPerLineAcross) {
    EXPECT_EQ(common(file("1 2 3\n4 5 6\n"), "across", identity, 2), (series{{1, 2}, {4, 5}}));
    EXPECT_EQ(common(file("1 2 3\n4\n"), "across", identity, 0), (series{{}, {}}));
}

TEST_F(DataReaderTest, DataLengthLimitsTimeStepsInColumns) {
    EXPECT_EQ(common(file("1 2\n3 4\n5 6\n7 8\n9 10\n"), "column", identity, 2),
              (series{{1, 3}, {2, 4}}));
    // 0 sets no bound in this layout.
    EXPECT_EQ(common(file("1\n2\n3\n"), "column", identity, 0), (series{{1, 2, 3}}));
}

TEST_F(DataReaderTest, FirstDifferencesAcrossRestartOnEachLine) {
    data_reader r(file("1 3 6\n10 10\n"), "across", identity, unlimited, false, true);
    EXPECT_EQ(values(r), (series{{1, 2, 3}, {10, 0}}));
}

TEST_F(DataReaderTest, FirstDifferencesFollowEachColumn) {
    data_reader r(file("1 10\n3 10\n6 12\n"), "column", identity, unlimited, false, true);
    EXPECT_EQ(values(r), (series{{1, 2, 3}, {10, 0, 2}}));
}

TEST_F(DataReaderTest, FirstDifferencesIgnoreValuesBeyondTheLimit) {
    data_reader r(file("1 3 100\n"), "across", identity, 2, false, true);
    EXPECT_EQ(values(r), (series{{1, 2}}));
}

TEST_F(DataReaderTest, PerVariablePartitions) {
    data_reader r(file("1 2 3\n1 2 3\n"), "across", {{1.5}, {2.5}}, unlimited, false);
    EXPECT_EQ(values(r), (series{{0, 1, 1}, {0, 0, 1}}));
    data_reader c(file("1 1\n2 2\n3 3\n"), "column", {{1.5}, {2.5}}, unlimited, false);
    EXPECT_EQ(values(c), (series{{0, 1, 1}, {0, 0, 1}}));
}

// `text` as an extended regular expression that matches only itself.
std::string literally(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) out += '\\';
        out += c;
    }
    return out;
}

// The reader ends the process itself; stdout is sent to stderr so the text can be matched.
TEST_F(DataReaderTest, PartitionListTooShortAcrossEndsWithStatus1) {
    const std::string path = file("1\n2\n3\n");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            data_reader r(path, "across", {{1.0}, {1.0}}, unlimited, false);
        },
        ::testing::ExitedWithCode(1),
        "^PARTITION VEC TOO SMALL\n" +
            literally("vantrel: " + path +
                      ": 3 series in the data file, 2 lines in the partition file; nothing "
                      "was run\n") +
            "$");
}

// The message counts the series of the whole file, also past the line that ran out, and
// names the blank lines (the first ten, then how many more); the blank lines that end the
// file are no series.
TEST_F(DataReaderTest, PartitionListTooShortNamesTheSeriesAndTheBlankLines) {
    struct shortfall_case {
        std::string text;
        std::string orientation;
        std::size_t partitions;
        std::string message;
    };
    const shortfall_case cases[] = {
        {"1 2\n\n3\n", "across", 2,
         ": 3 series in the data file, 2 lines in the partition file; empty series (blank "
         "line): line 2"},
        {"1\n\n2\n\n \r\n", "across", 1,
         ": 3 series in the data file, 1 line in the partition file; empty series (blank "
         "line): line 2"},
        {"1\n2\n\n\n", "across", 1, ": 2 series in the data file, 1 line in the partition file"},
        {"1\n \t\n2\n3\n", "across", 1,
         ": 4 series in the data file, 1 line in the partition file; empty series (blank "
         "line): line 2"},
        {"1\n" + std::string(12, '\n') + "2\n\n", "across", 0,
         ": 14 series in the data file, 0 lines in the partition file; empty series (blank "
         "lines): lines 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 and 2 more"},
        {"1 2 3\n4 5 x\n", "column", 1,
         ": 3 series in the data file, 1 line in the partition file; line 1 is the first with "
         "more than 1 value"},
        {"\n1 2 3\n4 5 6 7\n", "column", 2,
         ": 4 series in the data file, 2 lines in the partition file; line 2 is the first with "
         "more than 2 values"},
    };
    for (const shortfall_case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = file(c.text);
        const std::vector<std::vector<double>> partitions(c.partitions, {1.0});
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                data_reader r(path, c.orientation, partitions, unlimited, false);
            },
            ::testing::ExitedWithCode(1),
            "^PARTITION VEC TOO SMALL\n" +
                literally("vantrel: " + path + c.message + "; nothing was run\n") + "$");
    }
}

// An exact partition list reads a file that ends with a line end without a message.
TEST_F(DataReaderTest, PartitionListForEveryLineReadsSilently) {
    ::testing::internal::CaptureStderr();
    data_reader r(file("1 2\n3\n"), "across", {{1.5}, {1.5}}, unlimited, false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(values(r), (series{{0, 1}, {1}}));
}

TEST_F(DataReaderTest, BlankLineNeedsItsPartitionToo) {
    const std::string path = file("1\n\n2\n");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            data_reader r(path, "across", {{1.0}, {1.0}}, unlimited, false);
        },
        ::testing::ExitedWithCode(1), "PARTITION VEC TOO SMALL");
}

TEST_F(DataReaderTest, PartitionListTooShortInColumnsEndsWithStatus1) {
    const std::string path = file("1 2\n1 2\n");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            data_reader r(path, "column", {{1.0}}, unlimited, false);
        },
        ::testing::ExitedWithCode(1), "PARTITION VEC TOO SMALL");
}

TEST_F(DataReaderTest, SymbolicValuesAreTheSymbols) {
    data_reader r(file("0 3 3 1\n7\n"), "across", unlimited, false);
    EXPECT_EQ(values(r), (series{{0, 3, 3, 1}, {7}}));
    const std::vector<Symbolic_string_> streams = r.getsymbolic_string_vector();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].alphabet_size, 3u);  // three distinct symbols
    EXPECT_EQ(streams[0].seq, r.data[0]);
    EXPECT_EQ(streams[1].alphabet_size, 1u);
}

TEST_F(DataReaderTest, SymbolicFieldsEndAtTextAndDecimalPoints) {
    data_reader r(file("2.9 4\n+5 0004 x 1\n4294967295\n7 8.\n"), "across", unlimited, false);
    EXPECT_EQ(values(r), (series{{}, {5, 4}, {4294967295u}, {7}}));
}

TEST_F(DataReaderTest, NegativeOrHugeSymbolEndsItsLineWithAMessage) {
    const std::string path = file("1 -3 4\n2 4294967296 5\n-0 6\n");
    ::testing::internal::CaptureStderr();
    data_reader r(path, "across", unlimited, false);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(values(r), (series{{1}, {2}, {0, 6}}));
    EXPECT_THAT(err, HasSubstr(path + ":1: symbolic value '-3' is not an unsigned 32-bit number"));
    EXPECT_THAT(err, HasSubstr(path + ":2: symbolic value '4294967296'"));
}

TEST_F(DataReaderTest, SymbolicColumns) {
    data_reader r(file("1 2\n3 4\n"), "column", unlimited, false);
    EXPECT_EQ(values(r), (series{{1, 3}, {2, 4}}));
}

TEST_F(DataReaderTest, NamesAcrossAreFirstWords) {
    data_reader r(file("a 1 2\nb 3\n\na 4\n"), "across", identity, unlimited, true, false);
    EXPECT_EQ(values(r), (series{{1, 2}, {3}, {}, {4}}));
    // A repeated name takes the later index; a blank line has the empty name.
    EXPECT_EQ(r.keys_, (std::map<std::string, int>{{"a", 3}, {"b", 1}, {"", 2}}));
}

TEST_F(DataReaderTest, NamesInColumnsAreTheFirstLine) {
    data_reader r(file("x y x\n1 2 3\n4 5 6\n"), "column", unlimited, true);
    EXPECT_EQ(values(r), (series{{1, 4}, {2, 5}, {3, 6}}));
    EXPECT_EQ(r.keys_, (std::map<std::string, int>{{"x", 2}, {"y", 1}}));
}

TEST_F(DataReaderTest, NamesLineDoesNotCountTowardTheLimit) {
    data_reader r(file("x\n1\n2\n3\n"), "column", identity, 2, true, false);
    EXPECT_EQ(values(r), (series{{1, 2}}));
}

TEST_F(DataReaderTest, KeysWithoutNamesAreIndices) {
    data_reader r(file("1\n2\n3\n"), "across", identity, unlimited, false, false);
    const std::map<std::string, int> expected{{"0", 0}, {"1", 1}, {"2", 2}};
    EXPECT_EQ(r.keys(), expected);
    EXPECT_EQ(r.keys(), expected);
    EXPECT_EQ(r.keys_, expected);
}

TEST_F(DataReaderTest, VariableZeroAccessors) {
    data_reader r(file("0 1 1\n5\n"), "across", unlimited, false);
    EXPECT_THAT(r.getlist(), ElementsAre(symbol(0), symbol(1), symbol(1)));
    EXPECT_EQ(r.getsymbolic_string().alphabet_size, 2u);
    EXPECT_FALSE(r.socket_mode);
    EXPECT_EQ(r.server, nullptr);
}

TEST_F(DataReaderTest, MissingOrEmptyFileGivesAReaderWithoutVariables) {
    for (const std::string& path : {dir_ + "/missing.txt", file(""), dir_}) {
        data_reader r(path, "across", identity, unlimited, false, false);
        EXPECT_TRUE(r.data.empty()) << path;
        EXPECT_TRUE(r.getsymbolic_string_vector().empty());
        EXPECT_TRUE(r.getlist().empty());
        EXPECT_TRUE(r.getsymbolic_string().seq.empty());
        EXPECT_TRUE(r.keys().empty());
    }
}

TEST_F(DataReaderTest, LineOfAMillionValues) {
    std::string line;
    for (int i = 0; i < 1000000; ++i) line += (i % 2 ? "1 " : "3 ");
    data_reader r(file(line + "\n"), "across", {2.0}, unlimited, false, false);
    ASSERT_EQ(r.data.size(), 1u);
    ASSERT_EQ(r.data[0].size(), 1000000u);
    EXPECT_EQ(r.data[0][0].value, 1u);
    EXPECT_EQ(r.data[0][1].value, 0u);
}

// Lines and numbers that straddle the reader's 1 MiB chunks arrive whole.
TEST_F(DataReaderTest, LinesAcrossChunkBoundaries) {
    std::string text;
    for (int i = 0; i < 300000; ++i) text += "12 7\n";
    data_reader r(file(text + "5 6"), "column", unlimited, false);
    ASSERT_EQ(r.data.size(), 2u);
    ASSERT_EQ(r.data[0].size(), 300001u);
    ASSERT_EQ(r.data[1].size(), 300001u);
    for (std::size_t i = 0; i < 300000; ++i) {
        ASSERT_EQ(r.data[0][i].value, 12u) << i;
        ASSERT_EQ(r.data[1][i].value, 7u) << i;
    }
    EXPECT_EQ(r.data[0].back().value, 5u);
    EXPECT_EQ(r.data[1].back().value, 6u);
}

// Small chunks give the same streams as the default ones: lines, numbers and line ends
// that straddle chunks of 1, 2, 3 and 7 bytes arrive whole.
TEST_F(DataReaderTest, ChunkSizeDoesNotChangeWhatIsRead) {
    const std::string path = file("12.5 7 x 3\r\n\n  4e1 -2\n123456789 0.5\n9");
    const std::string columns = file("12.5 7\r\n\n  4e1 -2\n123456789 0.5\n9 x\n");
    ::testing::internal::CaptureStderr();
    const series expected = common(path, "across", identity);
    const series expected_columns = common(columns, "column", identity);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(expected_columns[0].size(), 3u);
    for (const std::size_t chunk : {1, 2, 3, 7}) {
        SCOPED_TRACE(chunk);
        const data_file::scoped_read_limits small({chunk, 64});
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(common(path, "across", identity), expected);
        EXPECT_EQ(common(columns, "column", identity), expected_columns);
        ::testing::internal::GetCapturedStderr();
    }
}

// A line is accepted up to the limit; one byte more, or a file that never ends its line,
// ends the process with a message naming the file and the line, before anything is used.
TEST_F(DataReaderTest, LineBeyondTheLimitEndsWithStatus1) {
    const std::string exact = file("1\n" + std::string(15, '7') + "\n2\n");
    {
        const data_file::scoped_read_limits small({4, 15});
        EXPECT_EQ(common(exact, "across", {}), (series{{0}, {0}, {0}}));
    }
    struct long_case {
        std::string text;
        std::size_t line;
    };
    const long_case cases[] = {
        {"1\n" + std::string(16, '7') + "\n2\n", 2},  // ends in a later chunk
        {std::string(40, '\0'), 1},                   // no line end at all
        {"1 2\n" + std::string(16, ' ') + "\n", 2},   // blanks count as well
    };
    for (const long_case& c : cases) {
        const std::string path = file(c.text);
        for (const std::size_t chunk : {4, 1 << 20}) {
            SCOPED_TRACE(std::to_string(c.line) + " / " + std::to_string(chunk));
            EXPECT_EXIT(
                {
                    const data_file::scoped_read_limits small({chunk, 15});
                    common(path, "across", {});
                },
                ::testing::ExitedWithCode(1),
                "^" +
                    literally(
                        "vantrel: " + path + ":" + std::to_string(c.line) +
                        ": no line end within 15 bytes; the file is not read; nothing was run\n") +
                    "$");
        }
    }
}

// The lines `for_each_line` hands on, read in chunks of `chunk` bytes.
std::vector<std::string> lines_of(const std::string& path, std::size_t chunk) {
    const data_file::scoped_read_limits limits({chunk, 64});
    std::vector<std::string> lines;
    data_file::for_each_line(path, [&](data_file::line_scanner& fields) {
        lines.emplace_back(fields.rest());
        return true;
    });
    return lines;
}

// A byte-order mark at the start of the file is no part of the first line, also when the
// chunks split it; bytes that only begin like it, or a mark past the start, are data.
TEST_F(DataReaderTest, ByteOrderMarkAtTheStartIsSkipped) {
    using lines = std::vector<std::string>;
    const std::string bom = "\xEF\xBB\xBF";
    struct mark_case {
        std::string text;
        lines expected;
    };
    const mark_case cases[] = {
        {bom + "1 2\n3", {"1 2", "3"}},
        {bom + "\n4\n", {"", "4"}},
        {bom, {}},
        {bom + bom + "5", {bom + "5"}},
        {"\xEF\xBB", {"\xEF\xBB"}},
        {"\xEF\xBB"
         "6\n7",
         {"\xEF\xBB"
          "6",
          "7"}},
        {"\xEF\n", {"\xEF"}},
        {"8\n" + bom + "9", {"8", bom + "9"}},
    };
    for (const mark_case& c : cases) {
        const std::string path = file(c.text);
        for (const std::size_t chunk : {1, 2, 3, 4, 1 << 20}) {
            SCOPED_TRACE(c.text + " / " + std::to_string(chunk));
            EXPECT_EQ(lines_of(path, chunk), c.expected);
        }
    }
}

// Every reader of data files reads the first value after the mark.
TEST_F(DataReaderTest, ByteOrderMarkIsNoPartOfTheFirstValue) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string across = file(bom + "1 2\n3\n4 0\n");
    const std::string columns = file(bom + "1 2\n3 0\n");
    const std::string names = file(bom + "x y\n1 2\n3 4\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(common(across, "across", identity), (series{{1, 2}, {3}, {4, 0}}));
    EXPECT_EQ(common(columns, "column", identity), (series{{1, 3}, {2, 0}}));
    EXPECT_EQ(values(data_reader(across, "across", std::vector<std::vector<double>>(3, identity),
                                 unlimited, false)),
              (series{{1, 2}, {3}, {4, 0}}));
    EXPECT_EQ(values(data_reader(across, "across", unlimited, false)),
              (series{{1, 2}, {3}, {4, 0}}));
    const data_reader named(names, "column", unlimited, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(values(named), (series{{1, 3}, {2, 4}}));
    EXPECT_EQ(named.keys_, (std::map<std::string, int>{{"x", 0}, {"y", 1}}));
}

TEST(ReadLimitsTest, DefaultsAndScopesNest) {
    EXPECT_EQ(data_file::current_read_limits().chunk_bytes, std::size_t(1) << 20);
    EXPECT_EQ(data_file::current_read_limits().max_line_bytes, std::size_t(1) << 30);
    {
        const data_file::scoped_read_limits outer({8, 100});
        {
            const data_file::scoped_read_limits inner({2, 10});
            EXPECT_EQ(data_file::current_read_limits().chunk_bytes, 2u);
        }
        EXPECT_EQ(data_file::current_read_limits().max_line_bytes, 100u);
    }
    EXPECT_EQ(data_file::current_read_limits().chunk_bytes, std::size_t(1) << 20);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VANTREL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define VANTREL_SANITIZED 1
#endif
#endif

#ifndef VANTREL_SANITIZED
// Caps this process's address space `headroom` bytes above what it uses now.
void cap_address_space(std::size_t headroom) {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlim_t cap = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
}
#endif

// Data that memory cannot hold ends the process with a message instead of an abort. The
// child's address space is capped 64 MiB above what it uses; the file's one column of 2^24
// values needs 64 MiB for its symbols alone (and a growing vector copies on the way).
// Sanitizers reserve address space of their own, so the cap means nothing there.
TEST_F(DataReaderTest, DataBeyondMemoryEndsWithStatus1) {
#ifdef VANTREL_SANITIZED
    GTEST_SKIP() << "address-space cap meaningless under a sanitizer";
#else
    std::string text;
    text.reserve(2 << 24);
    for (int i = 0; i < (1 << 24); ++i) text += "1\n";
    const std::string path = file(text);
    EXPECT_EXIT(
        {
            cap_address_space(std::size_t(64) << 20);
            data_reader r(path, "column", unlimited, false);
        },
        ::testing::ExitedWithCode(1),
        literally("vantrel: " + path) +
            ":[0-9]+: not enough memory to hold the data read so far; the file "
            "is not read; nothing was run\n$");
#endif
}

// The scanner must read exactly what formatted input of a double reads: the same tokens
// succeed or fail, with the same value.
TEST(LineScannerTest, DoublesReadAsFormattedInput) {
    std::istringstream list(
        "0 -0 +1.5 -.5 1. .5 1e5 1E+5 2e-3 0001 -007.25 1e 1e+ e5 . - + .e5 0.e1 1.5.3 1e5e3 "
        "1e5.3 12abc 1e400 -1e400 1e-400 inf nan 0x1A 3,5 4.9406564584124654e-324 "
        "1.7976931348623157e308");
    for (std::string token; list >> token;) {
        std::istringstream in(token);
        double expected = -99;
        const bool stream_ok = static_cast<bool>(in >> expected);
        double got = -99;
        data_file::line_scanner scanner(token, 0);
        const bool ok = scanner.next_double(got);
        EXPECT_EQ(ok, stream_ok) << token;
        if (ok && stream_ok) {
            EXPECT_EQ(got, expected) << token;
        }
    }
}

// Under the whole-field rule a number must fill its field; a field that does not is no
// number as a whole, and the text named as no value is the whole field.
TEST(LineScannerTest, WholeFieldRuleTakesOnlyWholeNumbers) {
    using data_file::unsigned_field;
    struct field_case {
        const char* field;
        bool is_double;    // read as a continuous value
        unsigned_field u;  // read as a symbol
    };
    const field_case cases[] = {
        {"7", true, unsigned_field::ok},
        {"+7", true, unsigned_field::ok},
        {"1.5", true, unsigned_field::not_a_number},
        {"-3", true, unsigned_field::out_of_range},
        {"2x", false, unsigned_field::not_a_number},
        {"2abc", false, unsigned_field::not_a_number},
        {"1.5.3", false, unsigned_field::not_a_number},
        {"1-2-3", false, unsigned_field::not_a_number},
        {"1e5e3", false, unsigned_field::not_a_number},
        {"3,5", false, unsigned_field::not_a_number},
        {"-4x", false, unsigned_field::not_a_number},
    };
    for (const field_case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::string line = std::string("\t") + c.field + " 9";
        data_file::line_scanner as_double(line, 0, data_file::number_fields::whole);
        double x;
        EXPECT_EQ(as_double.next_double(x), c.is_double);
        data_file::line_scanner as_symbol(line, 0, data_file::number_fields::whole);
        std::uint32_t v;
        EXPECT_EQ(as_symbol.next_unsigned(v), c.u);
        for (const data_file::line_scanner* failed :
             {c.is_double ? nullptr : &as_double,
              c.u == unsigned_field::ok ? nullptr : &as_symbol}) {
            if (failed == nullptr) continue;
            EXPECT_EQ(failed->last_field(), c.field);
            EXPECT_EQ(failed->last_field_column(), 2u);
        }
    }
}

TEST(LineScannerTest, WordsAndFieldsSkipAllBlanks) {
    data_file::line_scanner scanner(" \tab\v c\f\r", 4);
    std::string_view w;
    ASSERT_TRUE(scanner.next_word(w));
    EXPECT_EQ(w, "ab");
    EXPECT_EQ(scanner.current_field(), "c");
    ASSERT_TRUE(scanner.next_word(w));
    EXPECT_EQ(w, "c");
    EXPECT_FALSE(scanner.next_word(w));
    EXPECT_EQ(scanner.line_index(), 4u);
}

}  // namespace
