// Console message (fatal and not), trimming, the progress bar and the string editors.
#include "foundation/scc_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace SCC_UTIL__;

// _MESSAGE prints its text upper-cased, then " in function " and the given signature, then a
// newline. Only the upper-case word "ERROR" ends the process, so a lower-case "error" returns
// normally.
TEST(Message, NonErrorIsPrintedUpperCasedAndReturns) {
    testing::internal::CaptureStdout();
    _MESSAGE("an error, 5 items", "void f(int)");  // lower-case "error" is not fatal
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "AN ERROR, 5 ITEMS in function void f(int)\n");
}

// The matcher reads standard error, so dup2 copies descriptor 2 onto 1 inside the child. The line
// then reaches the matcher, and the process must exit with status 1.
TEST(MessageDeathTest, ErrorEndsTheProcessWithFailureStatus) {
    // The line goes to standard output; route it to standard error so the matcher sees it.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            _MESSAGE("bad ERROR here", "int g()");
        },
        testing::ExitedWithCode(1), "^BAD ERROR HERE in function int g\\(\\)\n$");
}

// strip is a set of characters removed from both ends of text. An empty set leaves the text
// unchanged.
struct TrimCase {
    const char* text;
    const char* strip;
    const char* expected;
};

TEST(Trim, Cases) {
    const std::vector<TrimCase> cases = {
        {"  a b  ", " ", "a b"}, {"    ", " ", ""},       {"", " ", ""},
        {" x ", "", " x "},      {"xxaxbxx", "x", "axb"}, {"\ta\t ", " \t", "a"},
    };
    // Streaming the input into the failure message shows which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(trim(c.text, c.strip), c.expected) << '"' << c.text << '"';
}

// Captures what print_status writes to standard output, so the whole bar, escape codes included,
// can be compared exactly.
std::string status_line(float f) {
    testing::internal::CaptureStdout();
    print_status(f);
    return testing::internal::GetCapturedStdout();
}

// Green-on-black colour, 40 cells in brackets, the percentage, then a carriage return so the next
// call overwrites the line, and a colour reset.
std::string bar(const std::string& cells, const std::string& percent) {
    return "\x1b[0;32;40m[" + cells + "] " + percent + " %\r\x1b[0m";
}

TEST(PrintStatus, Bars) {
    EXPECT_EQ(status_line(0.0f), bar(">" + std::string(39, ' '), "0"));
    EXPECT_EQ(status_line(1.0f), bar(std::string(40, '='), "100"));
    // At 0.5 there are 20 filled cells, the '>' head and 19 blanks, which makes 40 cells.
    EXPECT_EQ(status_line(0.5f), bar(std::string(20, '=') + ">" + std::string(19, ' '), "50"));
    // 0.02f is 0.0199999995...: 0.8 cells, and 1.99999... per cent in double precision.
    EXPECT_EQ(status_line(0.02f), bar(">" + std::string(39, ' '), "1"));
}

TEST(PrintStatus, OutOfRangeFractionsStayDefined) {
    // Above 1 the cells stay at 40 while the percentage is not clamped. A negative fraction gives
    // all blanks and no head, and NaN draws like 0.
    EXPECT_EQ(status_line(2.0f), bar(std::string(40, '='), "200"));
    EXPECT_EQ(status_line(-0.5f), bar(std::string(40, ' '), "-50"));
    EXPECT_EQ(status_line(std::nanf("")), bar(">" + std::string(39, ' '), "0"));
}

struct EditCase {
    const char* text;
    const char* pattern;
    const char* expected;
    bool found;
};

// Removal repeats until no occurrence is left: "aaa" minus "aa" leaves "a". An empty pattern
// removes nothing and reports false.
TEST(RemoveSubstrs, Cases) {
    const std::vector<EditCase> cases = {
        {"aabb", "ab", "", true},  // removal joins a new occurrence
        {"xabyabz", "ab", "xyz", true}, {"abc", "x", "abc", false}, {"abc", "", "abc", false},
        {"aaaa", "aa", "", true},       {"aaa", "aa", "a", true},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(removeSubstrs(text, c.pattern), c.found) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(RemoveSubstrs, WhitespaceRemoval) {
    std::string text = " a\tb\nc\rd\ve\ff ";
    // Every whitespace kind shown, including vertical tab and form feed, is removed. The result is
    // both written into text and returned.
    EXPECT_EQ(removeSubstrs__(text), "abcdef");
    EXPECT_EQ(text, "abcdef");
}

struct ReplaceCase {
    const char* text;
    const char* search;
    const char* replacement;
    const char* expected;
};

TEST(ReplaceStringInPlace, Cases) {
    const std::vector<ReplaceCase> cases = {
        {"a+b+c", "+", " + ", "a + b + c"},
        {"aa", "a", "aa", "aaaa"},  // inserted text is not searched again
        {"abc", "", "x", "abc"},
        {"abc", "abc", "", ""},
        {"xyz", "q", "r", "xyz"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        ReplaceStringInPlace(text, c.search, c.replacement);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(IsOnlyDouble, Cases) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"1.5", true},   {"  1.5", true}, {"1.5 ", false}, {"", false},     {"-2e3", true},
        {"0x1p3", true}, {"INF", true},   {"nan", true},   {"1.5x", false}, {"x", false},
    };
    // Leading whitespace is accepted but trailing characters are not. Hex floats, INF and nan
    // count as doubles, and a null pointer gives false.
    for (const auto& c : cases) EXPECT_EQ(isOnlyDouble(c.first), c.second) << '"' << c.first << '"';
    EXPECT_FALSE(isOnlyDouble(nullptr));
}

}  // namespace
