// Symbol streams: the constructors (letters, values, the three file forms), the
// quantisation rule, and the difference between copy or move construction and assignment.
#include "foundation/symbolic_string.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<symbol> letters(const std::vector<std::uint32_t>& values) {
    return std::vector<symbol>(values.begin(), values.end());
}

TEST(Quantise, FirstBoundaryStrictlyAboveElseCount) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x;
        std::vector<double> P;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {0.5, {1.0, 2.0}, 0},
        {1.0, {1.0, 2.0}, 1},  // a value on a boundary goes to the letter above
        {2.0, {1.0, 2.0}, 2},
        {nan, {1.0, 2.0}, 2},  // not a number: the last letter
        {5.0, {}, 0},
        {1.5, {3.0, 1.0}, 0},  // boundaries are used as given, never sorted
        {3.5, {3.0, 1.0}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(quantise(c.x, c.P), c.expected) << "x = " << c.x;
}

TEST(SymbolicString, AlphabetFromLetters) {
    EXPECT_EQ(Symbolic_string_(letters({})).alphabet_size, 0u);
    EXPECT_EQ(Symbolic_string_(letters({0, 5, 5, 0})).alphabet_size, 2u);  // distinct, not max+1
    EXPECT_EQ(Symbolic_string_(letters({3, 1, 2, 1})).alphabet_size, 3u);
    EXPECT_EQ(Symbolic_string_(letters({4000000000u, 7})).alphabet_size, 2u);
    const Symbolic_string_ given(letters({0, 9}), 4);
    EXPECT_EQ(given.alphabet_size, 4u);  // unchecked
    EXPECT_EQ(given.seq, letters({0, 9}));
    EXPECT_TRUE(given.partition.empty());
}

TEST(SymbolicString, FromValuesKeepsPartition) {
    const Symbolic_string_ s(std::vector<double>{0.5, 1.0, 2.0}, std::vector<double>{1.0, 2.0});
    EXPECT_EQ(s.seq, letters({0, 1, 2}));
    EXPECT_EQ(s.alphabet_size, 3u);
    EXPECT_EQ(s.partition, (std::vector<double>{1.0, 2.0}));

    const Symbolic_string_ flat(std::vector<double>{-3.0, 8.0}, std::vector<double>{});
    EXPECT_EQ(flat.seq, letters({0, 0}));
    EXPECT_EQ(flat.alphabet_size, 1u);
}

// Owns a temp dir for the file forms.
class SymbolicStringFile : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("VANTREL_TEST_TMP");
        std::string pattern = std::string(base ? base : "/tmp") + "/symbolic_string_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string file(const std::string& content) {
        const std::string path = dir_ + "/data" + std::to_string(count_++);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string missing() const { return dir_ + "/absent"; }

private:
    std::string dir_;
    int count_ = 0;
};

TEST_F(SymbolicStringFile, ValueLines) {
    // Blank first line reads 0; a blank line keeps the line before; text reads 0; extra
    // fields are ignored; the last line needs no newline; CR line ends read alike.
    const Symbolic_string_ s(file("\n1.5 9\n\n abc\r\n2.5\r\n0.7"), std::vector<double>{1.0, 2.0});
    EXPECT_EQ(s.seq, letters({0, 1, 1, 0, 2, 0}));
    EXPECT_EQ(s.alphabet_size, 3u);
    EXPECT_EQ(s.partition, (std::vector<double>{1.0, 2.0}));

    const Symbolic_string_ unreadable(missing(), std::vector<double>{1.0, 2.0});
    EXPECT_TRUE(unreadable.seq.empty());
    EXPECT_EQ(unreadable.alphabet_size, 3u);
}

TEST_F(SymbolicStringFile, LetterLines) {
    const Symbolic_string_ s(file("\n3\nx\n\n7 1\n3\n"));
    EXPECT_EQ(s.seq, letters({0, 3, 0, 0, 7, 3}));
    EXPECT_EQ(s.alphabet_size, 3u);
    EXPECT_TRUE(s.partition.empty());

    const Symbolic_string_ unreadable(missing());
    EXPECT_TRUE(unreadable.seq.empty());
    EXPECT_EQ(unreadable.alphabet_size, 0u);
}

TEST_F(SymbolicStringFile, TwoColumnLines) {
    const std::vector<double> P1{0.0, 1.0};
    const std::vector<double> P2{0.0};
    // The multiplier is |P2| = 1, so (0.5, −1) and (−1, 0.5) share letter 1. A line with
    // one number keeps the second from the line before; a failed first number makes it 0
    // and keeps the second too.
    const Symbolic_string_ s(file("0.5 -1\n-1 0.5\n2\nz 5\n"), P1, P2);
    EXPECT_EQ(s.seq, letters({1, 1, 3, 2}));
    EXPECT_EQ(s.alphabet_size, 3u);
    EXPECT_TRUE(s.partition.empty());

    const Symbolic_string_ unreadable(missing(), P1, P2);
    EXPECT_TRUE(unreadable.seq.empty());
    EXPECT_EQ(unreadable.alphabet_size, 0u);
}

// A stream whose every member holds something.
Symbolic_string_ filled_stream() {
    Symbolic_string_ s(std::vector<double>{0.5, 1.5, 0.2}, std::vector<double>{1.0});
    s.Sync = letters({1});
    s.Phi[{}] = {{symbol(0), 2}, {symbol(1), 1}};
    s.Datapin[{}][symbol(0)] = {0, 2};
    s.norm = 0.75;
    return s;
}

TEST(SymbolicString, CopyCarriesOnlyLettersAndAlphabet) {
    const Symbolic_string_ source = filled_stream();
    const Symbolic_string_ copy(source);
    EXPECT_EQ(copy.seq, source.seq);
    EXPECT_EQ(copy.alphabet_size, source.alphabet_size);
    EXPECT_TRUE(copy.Sync.empty());
    EXPECT_TRUE(copy.partition.empty());
    EXPECT_TRUE(copy.Phi.empty());
    EXPECT_TRUE(copy.Datapin.empty());
}

// A move gives what a copy gives, the letters taken over instead of copied; the stream
// moved from keeps its other members and no letters.
TEST(SymbolicString, MoveCarriesOnlyLettersAndAlphabetAsACopyDoes) {
    Symbolic_string_ source = filled_stream();
    const std::vector<symbol> letters_before = source.seq;
    const symbol* storage = source.seq.data();
    const Symbolic_string_ moved(std::move(source));
    EXPECT_EQ(moved.seq, letters_before);
    EXPECT_EQ(moved.seq.data(), storage);
    EXPECT_EQ(moved.alphabet_size, 2u);
    EXPECT_TRUE(moved.Sync.empty());
    EXPECT_TRUE(moved.partition.empty());
    EXPECT_TRUE(moved.Phi.empty());
    EXPECT_TRUE(moved.Datapin.empty());
    EXPECT_TRUE(source.seq.empty());
    EXPECT_EQ(source.alphabet_size, 2u);
    EXPECT_EQ(source.Sync, letters({1}));
    EXPECT_EQ(source.Phi.size(), 1u);
}

TEST(SymbolicString, LettersGivenAsATemporaryAreTakenOver) {
    std::vector<symbol> given = letters({0, 1, 1, 2});
    const symbol* storage = given.data();
    const Symbolic_string_ s(std::move(given));
    EXPECT_EQ(s.seq.data(), storage);
    EXPECT_EQ(s.alphabet_size, 3u);
}

TEST(SymbolicString, MoveAssignmentMovesEveryMember) {
    Symbolic_string_ source = filled_stream();
    const Symbolic_string_ expected_copy = filled_stream();
    Symbolic_string_ target(letters({1, 1, 1, 1}));
    target = std::move(source);
    EXPECT_EQ(target.seq, expected_copy.seq);
    EXPECT_EQ(target.Sync, letters({1}));
    EXPECT_EQ(target.alphabet_size, 2u);
    EXPECT_EQ(target.partition, std::vector<double>{1.0});
    EXPECT_EQ(target.Phi.size(), 1u);
    EXPECT_EQ(target.Datapin.size(), 1u);
    EXPECT_EQ(target.norm, 0.75);
}

TEST(SymbolicString, AssignmentCopiesEveryMember) {
    const Symbolic_string_ source = filled_stream();
    Symbolic_string_ target(letters({1, 1, 1, 1}));
    target.Phi[{symbol(1)}][symbol(1)] = 3;
    target = source;
    EXPECT_EQ(target.seq, source.seq);
    EXPECT_EQ(target.Sync, source.Sync);
    EXPECT_EQ(target.alphabet_size, source.alphabet_size);
    EXPECT_EQ(target.partition, source.partition);
    EXPECT_EQ(target.Phi, source.Phi);
    EXPECT_EQ(target.Datapin, source.Datapin);
    EXPECT_EQ(target.norm, source.norm);
}

}  // namespace
