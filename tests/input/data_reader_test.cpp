// Tests of the data-file reader: both orientations, the three value kinds, the data-length
// limit, names, first differences, and the field reading rules.
#include "input/data_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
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

TEST_F(DataReaderTest, TextEndsTheValuesOfItsLine) {
    EXPECT_EQ(common(file("1 2 x 4\n2abc 3\n5\n"), "across", identity), (series{{1, 2}, {2}, {5}}));
}

TEST_F(DataReaderTest, OverflowEndsTheLineAndUnderflowIsZero) {
    EXPECT_EQ(common(file("1 1e400 2\n3 1e-400 4"), "across", identity), (series{{1}, {3, 0, 4}}));
}

TEST_F(DataReaderTest, ColumnLayoutFillsRaggedColumns) {
    EXPECT_EQ(common(file("1 2\n3 4 5\n\n6\n"), "column", identity),
              (series{{1, 3, 6}, {2, 4}, {5}}));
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

// The reader ends the process itself; stdout is sent to stderr so the text can be matched.
TEST_F(DataReaderTest, PartitionListTooShortAcrossEndsWithStatus1) {
    const std::string path = file("1\n2\n3\n");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            data_reader r(path, "across", {{1.0}, {1.0}}, unlimited, false);
        },
        ::testing::ExitedWithCode(1), "^PARTITION VEC TOO SMALL\n$");
}

TEST_F(DataReaderTest, BlankLineNeedsItsPartitionToo) {
    const std::string path = file("1\n\n");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            data_reader r(path, "across", {{1.0}}, unlimited, false);
        },
        ::testing::ExitedWithCode(1), "PARTITION VEC TOO SMALL");
}

TEST_F(DataReaderTest, PartitionListTooShortInColumnsEndsWithStatus1) {
    const std::string path = file("1\n1 2\n");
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
    data_reader r(file("2.9 4\n+5 0004 x 1\n4294967295\n"), "across", unlimited, false);
    EXPECT_EQ(values(r), (series{{2}, {5, 4}, {4294967295u}}));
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
    data_reader r(file("1 2\n3\n"), "column", unlimited, false);
    EXPECT_EQ(values(r), (series{{1, 3}, {2}}));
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
    data_reader r(file(text + "5"), "column", unlimited, false);
    ASSERT_EQ(r.data.size(), 2u);
    ASSERT_EQ(r.data[0].size(), 300001u);
    ASSERT_EQ(r.data[1].size(), 300000u);
    for (std::size_t i = 0; i < 300000; ++i) {
        ASSERT_EQ(r.data[0][i].value, 12u) << i;
        ASSERT_EQ(r.data[1][i].value, 7u) << i;
    }
    EXPECT_EQ(r.data[0].back().value, 5u);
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
