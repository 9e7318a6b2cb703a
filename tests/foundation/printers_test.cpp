// Text forms of streams, words, letter counts, vectors of double and distance tables.
#include "foundation/printers.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

template <typename T>
std::string text_of(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The 31 written after the symbols prints as "1f", so the stream is left in hex mode once the
// symbols are out.
TEST(Printers, SymbolStreamInHexAndLeavesHexMode) {
    std::ostringstream out;
    out << Symbolic_string_(std::vector<symbol>{0, 10, 255, 3}) << 31;
    EXPECT_EQ(out.str(), "0 a ff 3 1f");
}

TEST(Printers, Word) {
    EXPECT_EQ(text_of(std::vector<symbol>{0, 12, 4294967295u}), "0 12 4294967295 ");
    EXPECT_EQ(text_of(std::vector<symbol>{}), "");
}

TEST(Printers, LetterCountsAsDoubles) {
    // Counts print as doubles at six significant digits, so 1234567 becomes 1.23457e+06; each
    // value is followed by a blank.
    EXPECT_EQ(text_of(letter_counts{{0, 3}, {5, 1234567}, {7, 0}}), "3 1.23457e+06 0 ");
    EXPECT_EQ(text_of(letter_counts{}), "");
}

TEST(Printers, VectorLineForm) {
    // Each value takes its own line and one more newline closes the vector, which is why an empty
    // vector still prints "\n".
    EXPECT_EQ(text_of(std::vector<double>{0.5, 1e-5, 2}), "0.5\n1e-05\n2\n\n");
    EXPECT_EQ(text_of(std::vector<double>{}), "\n");
}

TEST(Printers, VectorBlankForm) {
    const std::vector<double> v{0.25, 1234567.0};
    EXPECT_EQ(text_of(blank_separated{v}), "0.25 1.23457e+06 ");
    const std::vector<double> empty;
    EXPECT_EQ(text_of(blank_separated{empty}), "");
}

TEST(Printers, DistanceTable) {
    const distance_table d = {{0, {{0, 0.0}, {1, 0.5}}}, {4, {{1, 0.5}, {0, 2.0}}}};
    // Rows print their values in key order without the keys: row 4 holds {0: 2.0, 1: 0.5} and
    // prints "2 0.5 ".
    EXPECT_EQ(text_of(d), "0 0.5 \n2 0.5 \n");
    EXPECT_EQ(text_of(distance_table{}), "");
}

}  // namespace
