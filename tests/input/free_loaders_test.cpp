// Tests of the free loaders: single series, one series per line, growing prefixes, numbered
// files with one or several columns, and symbolic files of separated values.
#include "input/free_loaders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/scratch_dir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using letters = std::vector<std::uint32_t>;
using series = std::vector<letters>;

// Boundaries 0.5, 1.5, …, 20.5: every integer 0 … 20 becomes the symbol of its own value.
const std::vector<double> identity = [] {
    // Twenty-one boundaries make 22 symbols, the alphabet size that the numbered-stream test
    // expects from `identity`.
    std::vector<double> p;
    for (int i = 0; i <= 20; ++i) p.push_back(i + 0.5);
    return p;
}();

// Strips each symbol to its raw value, so expectations are plain integers that gmock prints
// readably.
letters values(const std::vector<symbol>& symbols) {
    letters out;
    for (const symbol s : symbols) out.push_back(s.value);
    return out;
}

// Gives one list of values per series, in the loader's order. An empty series stays as an empty
// list, so blank lines keep their place in expectations.
series values(const std::vector<std::vector<symbol>>& lists) {
    series out;
    for (const auto& list : lists) out.push_back(values(list));
    return out;
}

// Takes only each stream's `seq`. The alphabet size is checked on its own where it matters.
series values(const std::vector<Symbolic_string_>& streams) {
    series out;
    for (const Symbolic_string_& s : streams) out.push_back(values(s.seq));
    return out;
}

class FreeLoadersTest : public ::testing::Test {
protected:
    // Binary mode keeps bytes such as a byte-order mark or a carriage return exactly as given. The
    // temporary stream is flushed and closed at the end of the statement, before any loader opens
    // the file.
    static void write(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    scratch_working_dir dir_;  // numbered files are named relative to the working directory
};

// ---- single files ----

TEST_F(FreeLoadersTest, SingleSeriesAcrossTakesTheFirstLine) {
    write("d.txt", "1 2 3\n4 5\n");
    std::vector<symbol> out{symbol(9)};  // held symbols count toward the limit
    // Limit 3, with one symbol already held, leaves room for two: 1 and 2 from the first line. The
    // second line adds nothing.
    get_continuous_DataMatrix("d.txt", "across", identity, 3, out);
    EXPECT_THAT(values(out), ElementsAre(9, 1, 2));
}

TEST_F(FreeLoadersTest, SingleSeriesAcrossWithoutALineSaysSo) {
    write("empty.txt", "");
    // A missing file and an empty one are handled alike: the same message on standard output, and
    // nothing added.
    for (const char* name : {"missing.txt", "empty.txt"}) {
        std::vector<symbol> out;
        ::testing::internal::CaptureStdout();
        get_continuous_DataMatrix(name, "across", identity, 10, out);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "COULDNOT READ DATAFILE\n") << name;
        EXPECT_THAT(out, IsEmpty());
    }
}

TEST_F(FreeLoadersTest, SingleSeriesInColumnsTakesFirstValues) {
    write("d.txt", "1 9\n\n2\n3\n");
    std::vector<symbol> out;
    // In columns mode each non-blank line gives its first value: 1 from "1 9", nothing from the
    // blank line, 2 from "2". The limit of 2 stops before 3.
    get_continuous_DataMatrix("d.txt", "columns", identity, 2, out);
    EXPECT_THAT(values(out), ElementsAre(1, 2));
}

TEST_F(FreeLoadersTest, OneSeriesPerLine) {
    write("d.txt", "1 2 3\n\n4 x 5\n");
    std::vector<std::vector<symbol>> out;
    // The limit applies per line, so "1 2 3" is cut to {1, 2}. The blank line keeps its place as
    // an empty series, and "4 x 5" ends at the x, keeping {4}.
    get_continuous_DataMatrix("d.txt", identity, 2, &out);
    EXPECT_EQ(values(out), (series{{1, 2}, {}, {4}}));
}

TEST_F(FreeLoadersTest, GrowingPrefixes) {
    write("d.txt", "1\n2 3\n4\n");
    const std::vector<double> boundary{2.5};
    std::vector<Symbolic_string_> out;
    // With boundary 2.5, values up to 2 become 0 and 3 or more become 1. Each line extends the
    // previous prefix: "1" gives {0} and "2 3" gives {0, 0, 1}. The third line would make four
    // symbols, past the limit of 3, so no third stream appears.
    get_continuous_DataMatrix("d.txt", boundary, 3, out);
    EXPECT_EQ(values(out), (series{{0}, {0, 0, 1}}));
    // One boundary gives an alphabet of two symbols.
    EXPECT_EQ(out[0].alphabet_size, 2u);
    std::vector<Symbolic_string_> none;
    // A limit of 0 yields no stream at all, not even an empty one.
    get_continuous_DataMatrix("d.txt", boundary, 0, none);
    EXPECT_THAT(none, IsEmpty());
}

// Every loader reads the first value after a byte-order mark at the start of the file.
TEST_F(FreeLoadersTest, ByteOrderMarkIsNoPartOfTheFirstValue) {
    const std::string bom = "\xEF\xBB\xBF";
    write("1.txt", bom + "1 2\n3 4\n");
    write("s.txt", bom + "1,2\n3\n");
    std::vector<symbol> first_line, first_column;
    get_continuous_DataMatrix("1.txt", "across", identity, 10, first_line);
    EXPECT_THAT(values(first_line), ElementsAre(1, 2));
    get_continuous_DataMatrix("1.txt", "columns", identity, 10, first_column);
    EXPECT_THAT(values(first_column), ElementsAre(1, 3));
    std::vector<std::vector<symbol>> lines, numbered, separated;
    get_continuous_DataMatrix("1.txt", identity, 10, &lines);
    EXPECT_EQ(values(lines), (series{{1, 2}, {3, 4}}));
    // Files 1 to 1 with width 0 name "1.txt", and column 0 gives the first value of each line.
    get_continuous_DataMatrix(1, 1, 0, 0, identity, 10, &numbered);
    EXPECT_EQ(values(numbered), (series{{1, 3}}));
    get_Symbolic_DataMatrix("s.txt", ',', &separated);
    EXPECT_EQ(values(separated), (series{{1, 2}, {3}}));
    std::vector<Symbolic_string_> prefixes, combined;
    get_continuous_DataMatrix("1.txt", identity, 10, prefixes);
    EXPECT_EQ(values(prefixes), (series{{1, 2}, {1, 2, 3, 4}}));
    // One column, 0, with a single boundary at 1.5 for its position: 1 becomes 0 and 3 becomes 1.
    get_continuous_DataMatrix(1, 1, 0, {0}, {{0, {{0, 1.5}}}}, 10, combined);
    EXPECT_EQ(values(combined), (series{{0, 1}}));
}

// ---- numbered files ----

TEST(NumberedFileName, ZeroPaddedToTheWidth) {
    // The width is a minimum: shorter numbers get leading zeros, longer ones stay whole, and width
    // 0 adds nothing.
    EXPECT_EQ(numbered_file_name(7, 3), "007.txt");
    EXPECT_EQ(numbered_file_name(1234, 2), "1234.txt");
    EXPECT_EQ(numbered_file_name(5, 0), "5.txt");
    EXPECT_EQ(numbered_file_name(4294967295u, 1), "4294967295.txt");
    EXPECT_EQ(numbered_file_name(1, 4294967295u), "");  // no such file can exist
}

TEST_F(FreeLoadersTest, NumberedFilesInOrder) {
    write("01.txt", "5 6 7\n8 9\n");
    write("02.txt", "1 2\n");
    write("03.txt", "3 4 5\n6 7\n");
    std::vector<std::vector<symbol>> out;
    // Files 1 to 3 at width 2 are "01.txt" to "03.txt". Column 1 takes the second value of every
    // line, giving {6, 9}, {2} and {4, 7}.
    get_continuous_DataMatrix(1, 3, 2, 1, identity, 10, &out);
    EXPECT_EQ(values(out), (series{{6, 9}, {2}, {4, 7}}));
}

TEST_F(FreeLoadersTest, NumberedFilesAsStreamsWithDataLength) {
    write("1.txt", "1\n2\n3\n");
    write("3.txt", "4\n");  // 2.txt is missing: an empty stream
    std::vector<Symbolic_string_> out;
    // The limit of 2 applies per file, so 1.txt stops after 1 and 2.
    get_continuous_DataMatrix(1, 3, 0, 0, identity, 2, out);
    EXPECT_EQ(values(out), (series{{1, 2}, {}, {4}}));
    // The alphabet is one more than the 21 boundaries of `identity`.
    EXPECT_EQ(out[0].alphabet_size, 22u);
}

TEST_F(FreeLoadersTest, HugeWidthGivesEmptySeries) {
    std::vector<std::vector<symbol>> out;
    // This width yields empty names, as the name test shows. Each of files 1 and 2 still gives a
    // series, and it is empty.
    get_continuous_DataMatrix(1, 2, 4294967295u, 0, identity, 10, &out);
    EXPECT_EQ(values(out), (series{{}, {}}));
}

TEST_F(FreeLoadersTest, MissingColumnStopsTheRunAndSaysSo) {
    write("001.txt", "5 6 7\n");
    write("003.txt", "8 9\n");
    // Line 2 of 002.txt ends before column 1, with or without a trailing blank.
    for (const char* text : {"1 2\n3 \n4 5\n", "1 2\n3\n4 5\n"}) {
        write("002.txt", text);
        std::vector<std::vector<symbol>> out;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // Column 1 with width 3: 001.txt gives {6}. Then the second line of 002.txt has too few
        // values, which stops the run before 003.txt.
        get_continuous_DataMatrix(1, 3, 3, 1, identity, 10, &out);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  " Column number too large for datafile \n");
        EXPECT_THAT(errors, HasSubstr("002.txt:2 has no value at column 1"));
        EXPECT_THAT(errors, HasSubstr("files 002.txt to 003.txt were not loaded"));
        EXPECT_EQ(values(out), (series{{6}}));  // only the files before the stop
    }
}

TEST_F(FreeLoadersTest, MultiColumnMixedRadix) {
    write("1.txt", "0.5 7 1.5\n1.5 7 0.5\n");
    const column_boundaries one_each{{0, {{0, 1.0}}}, {1, {{0, 1.0}}}};
    std::vector<Symbolic_string_> out;
    // Columns {2, 0}, each with one boundary at 1.0. The position digits combine with position 0
    // as the lowest digit. The first line gives digit 0 from column 0 and 1 from column 2, so 0 +
    // 2 × 1 = 2; the second gives 1 + 2 × 0 = 1. Column 1 is ignored.
    get_continuous_DataMatrix(1, 1, 0, {2, 0}, one_each, 10, out);
    EXPECT_EQ(values(out), (series{{2, 1}}));  // position 0 is column 0, position 1 column 2
    // Each position has two symbols, so the alphabet is 2 × 2.
    EXPECT_EQ(out[0].alphabet_size, 4u);
}

TEST_F(FreeLoadersTest, MultiColumnSymbolsStayBelowTheAlphabetSize) {
    std::string text;
    for (double a : {-1.0, 0.5, 2.0})
        for (double b : {-1.0, 2.0}) text += std::to_string(a) + " " + std::to_string(b) + "\n";
    write("1.txt", text);
    const column_boundaries two_and_one{{0, {{0, 0.0}, {1, 1.0}}}, {1, {{0, 0.0}}}};
    std::vector<Symbolic_string_> out;
    // Position 0 has two boundaries (three digits) and position 1 has one (two digits). The row
    // -1, 2 gives digits 0 and 1, so 0 + 3 × 1 = 3. The six rows cover all 3 × 2 combinations.
    get_continuous_DataMatrix(1, 1, 0, {0, 1}, two_and_one, 100, out);
    EXPECT_EQ(out[0].alphabet_size, 6u);
    EXPECT_EQ(values(out), (series{{0, 3, 1, 4, 2, 5}}));  // every combination once
}

TEST_F(FreeLoadersTest, MultiColumnShortLineAddsNoSymbol) {
    write("1.txt", "1 2 3\n1 2\n\n3 x 2\n2 2 2\n");
    const column_boundaries halves{{0, {{0, 1.5}}}, {1, {{0, 1.5}}}};
    std::vector<Symbolic_string_> out;
    ::testing::internal::CaptureStdout();
    // Columns 0 and 2, each split at 1.5: "1 2 3" gives 0 + 2 × 1 = 2 and "2 2 2" gives 1 + 2 × 1
    // = 3. The short line, the blank line and the line cut at x each print an error and add
    // nothing.
    get_continuous_DataMatrix(1, 1, 0, {0, 2}, halves, 10, out);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error In Reading Multiple Column\nError In Reading Multiple Column\n"
              "Error In Reading Multiple Column\n");
    EXPECT_EQ(values(out), (series{{2, 3}}));
}

TEST_F(FreeLoadersTest, MultiColumnWithoutColumnsGivesSymbolZero) {
    write("1.txt", "1 2\n3\n");
    std::vector<Symbolic_string_> out;
    // With no columns every line still yields one symbol, 0, from an alphabet of one.
    get_continuous_DataMatrix(1, 1, 0, {}, {}, 10, out);
    EXPECT_EQ(values(out), (series{{0, 0}}));
    EXPECT_EQ(out[0].alphabet_size, 1u);
}

TEST_F(FreeLoadersTest, MultiColumnAlphabetThatWouldWrapIsRefused) {
    write("1.txt", "1 2 3\n");
    std::map<std::uint32_t, double> many;
    // 2048 boundaries per column give 2049 symbols each.
    for (std::uint32_t i = 0; i < 2048; ++i) many[i] = i;
    const column_boundaries wide{{0, many}, {1, many}, {2, many}};  // 2049^3 > 2^32
    std::vector<Symbolic_string_> out;
    ::testing::internal::CaptureStderr();
    // The product of the three alphabets exceeds what 32 bits hold, so the loader refuses on
    // standard error and leaves the output empty.
    get_continuous_DataMatrix(1, 1, 0, {0, 1, 2}, wide, 10, out);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("more than 2^32 - 1 symbols"));
    EXPECT_THAT(out, IsEmpty());
}

// ---- symbolic files ----

struct separated_case {
    const char* line;
    letters expected;
};

TEST_F(FreeLoadersTest, SymbolicValuesAndSeparators) {
    const separated_case cases[] = {
        {"4,5,6,", {4, 5, 6}},
        {"1,2,3", {1, 2, 3}},
        {"1; 2; 3", {1, 2, 3}},
        {"1 2 3", {1, 2, 3}},
        {"1 , 2", {1, 2}},
        {"1,,2", {1}},
        {"1\t2  3 ", {1, 2, 3}},
        {"", {}},
        {"x,1", {}},
        {"1 -2", {1, 2}},
        {"7", {7}},
    };
    // Each line is written alone, so every case must give exactly one series, and the ASSERT
    // guards `out[0]`. The cases show three things: blanks, tabs and semicolons separate like the
    // comma; a trailing separator adds nothing; an empty field or a non-number ends the line.
    for (const separated_case& c : cases) {
        SCOPED_TRACE(c.line);
        write("s.txt", std::string(c.line) + "\n");
        std::vector<std::vector<symbol>> out;
        get_Symbolic_DataMatrix("s.txt", ',', &out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(values(out[0]), c.expected);
    }
}

TEST_F(FreeLoadersTest, SymbolicWithDataLength) {
    write("s.txt", "1,2,3\n4 5\n");
    std::vector<std::vector<symbol>> out{{symbol(0)}};  // appended to, not cleared
    // The limit of 2 cuts "1,2,3" to {1, 2}, and "4 5" is already within it.
    get_Symbolic_DataMatrix("s.txt", ',', 2, &out);
    EXPECT_EQ(values(out), (series{{0}, {1, 2}, {4, 5}}));
}

}  // namespace
