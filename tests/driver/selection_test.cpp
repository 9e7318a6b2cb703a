// Tests of the selector grammar: groups, parts, blanks and other whitespace, indices out of
// range, and the include-self flag.
#include "driver/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using pairs = std::vector<std::pair<unsigned, unsigned>>;  // (source, target)

// The selected pairs in keymap order: targets ascending, then their sources ascending.
pairs selected(const std::string& key, unsigned n = 6, bool include_self = false) {
    pairs out;
    for (const auto& [target, sources] : _STRING_PROC_::process_key_string_(key, n, include_self))
        for (unsigned source : sources) out.emplace_back(source, target);
    return out;
}

// Every ordered pair of distinct series among n.
pairs every_pair(unsigned n) {
    pairs out;
    for (unsigned t = 0; t < n; ++t)
        for (unsigned s = 0; s < n; ++s)
            if (s != t) out.emplace_back(s, t);
    return out;
}

// Every series except `t` as a source of `t`.
pairs all_into(unsigned t, unsigned n = 6) {
    pairs out;
    for (unsigned s = 0; s < n; ++s)
        if (s != t) out.emplace_back(s, t);
    return out;
}

// `s` as a source of every other series.
pairs from_into_all(unsigned s, unsigned n = 6) {
    pairs out;
    for (unsigned t = 0; t < n; ++t)
        if (t != s) out.emplace_back(s, t);
    return out;
}

struct selector_case {
    const char* key;
    pairs expected;
};

// The union of several selections, in keymap order.
pairs unite(std::initializer_list<pairs> parts) {
    pairs out;
    for (const pairs& p : parts) out.insert(out.end(), p.begin(), p.end());
    std::sort(out.begin(), out.end(), [](auto a, auto b) {
        return std::pair(a.second, a.first) < std::pair(b.second, b.first);
    });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

TEST(SelectionTest, SelectorExamples) {
    const selector_case cases[] = {
        {":", every_pair(6)},
        {"", {}},
        {"2 3 : 4", {{2, 4}, {3, 4}}},
        {":5", all_into(5)},
        {"4:", from_into_all(4)},
        {"2 3 : 4 | :5|4:", unite({{{2, 4}, {3, 4}}, all_into(5), from_into_all(4)})},
        {"3:3", {}},
        // Empty groups and parts stand for every series.
        {"   ", every_pair(6)},
        {"|", every_pair(6)},
        {"|2:3", every_pair(6)},
        {"2:3|", {{2, 3}}},
        {"4", from_into_all(4)},
        {" 1 : 0 ", {{1, 0}}},
        // Only blanks are trimmed: a tab or a carriage return is a part without indices.
        {"1:\t", {}},
        {"1:\r", {}},
        {":\r", {}},
        {"\t:1", {}},
        {"1\t2:3", {{1, 3}, {2, 3}}},  // inside a part any whitespace separates numbers
        // Reading stops at the first token that is not an unsigned number.
        {"2,3:4", {{2, 4}}},
        {"2 x 3:4", {{2, 4}}},
        // Indices of n or more, and negative ones (which wrap), are dropped.
        {"0 6 99:1", {{0, 1}}},
        {"-1 0:1", {{0, 1}}},
        // An unsigned read takes a plus sign: "+1" is index 1.
        {"+1:+0", {{1, 0}}},
        {"+ 1:0", {}},  // a sign alone is no number: reading stops before the 1
        // A third part and what follows it are ignored; repeated pairs count once.
        {"0:1:2", {{0, 1}}},
        {"0:1|0:1|0 0:1", {{0, 1}}},
        {"0 1:0 1", {{1, 0}, {0, 1}}},
    };
    for (const selector_case& c : cases)
        EXPECT_EQ(selected(c.key), c.expected) << '"' << c.key << '"';
}

TEST(SelectionTest, IncludeSelfKeepsPairsOfASeriesWithItself) {
    EXPECT_EQ(selected("3:3", 6, true), (pairs{{3, 3}}));
    EXPECT_EQ(selected(":", 2, true), (pairs{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
}

TEST(SelectionTest, NoSeriesSelectsNothing) {
    EXPECT_TRUE(selected(":", 0).empty());
    EXPECT_TRUE(selected(":", 1).empty());
}

// The count agrees with the pairs made, over overlapping groups, lists and every series.
TEST(SelectedPairCount, CountsThePairsTheGrammarMakes) {
    const char* keys[] = {":",
                          "",
                          "2 3 : 4",
                          "2 3 : 4 | :5|4:",
                          "3:3",
                          "|2:3",
                          "1:\t",
                          "0 6 99:1",
                          "0:1|0:1|0 0:1",
                          "0 1:0 1",
                          "1 2:3|2 4:3 5|:0|5:",
                          "0 1 2:3 4|3 4:0 1 2|1:1"};
    for (const char* key : keys)
        for (const unsigned n : {0u, 1u, 6u})
            for (const bool self : {false, true})
                EXPECT_EQ(selected_pair_count(key, n, self), selected(key, n, self).size())
                    << '"' << key << "\" over " << n << " series, include_self " << self;
}

// Ten thousand series, every pair: counted from the key without making the 10^8 pairs.
TEST(SelectedPairCount, EveryPairOfManySeriesIsCountedWithoutMakingThem) {
    EXPECT_EQ(selected_pair_count(":", 10000, false), 10000ull * 9999);
    EXPECT_EQ(selected_pair_count(":", 10000, true), 10000ull * 10000);
    EXPECT_EQ(selected_pair_count("0 1:|:0", 10000, false), 2ull * 9999 + 9999 - 1);
}

TEST(SelectionTest, TrimStripsTheGivenCharactersAtBothEnds) {
    EXPECT_EQ(_STRING_PROC_::trim("  a b  ", " "), "a b");
    EXPECT_EQ(_STRING_PROC_::trim("   ", " "), "");
    EXPECT_EQ(_STRING_PROC_::trim("", " "), "");
    EXPECT_EQ(_STRING_PROC_::trim("\ta\t", " "), "\ta\t");
    EXPECT_EQ(_STRING_PROC_::trim("xyaxy", "xy"), "a");
}

// What the grammar would pass over without a word: the first fault of a selector over
// six series, or "" when every token names a series.
TEST(SelectorFault, NamesTheFirstTokenTheGrammarWouldDrop) {
    const std::string no_series = ", which reads as no series (only blanks make a part empty)";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {":", ""},
        {"2 3 : 4 | :5|4:", ""},
        {"   ", ""},
        {"", ""},
        {"0:6", "series index 6 is past the kept series"},
        {"99999999999:1", "series index 99999999999 is past the kept series"},
        {"-1:2", "'-1' is not a series index"},
        {"+1:+0", ""},
        {"+6:1", "series index +6 is past the kept series"},
        {"+ 1:0", "'+' is not a series index"},
        {"++1:0", "'++1' is not a series index"},
        {"1+:0", "'1+' is not a series index"},
        {"2,3:4", "'2,3' is not a series index"},
        {"2 x 3:4", "'x' is not a series index"},
        {"1:2:3", "the group '1:2:3' holds more than one ':'"},
        {"0:1 | garbage", "'garbage' is not a series index"},
        {"1:\x01", "'\\x01' is not a series index"},
        // A part of whitespace that is not all blanks is not empty, yet reads as no series.
        {"0 1:\t", "the targets part of '0 1:\\t' holds only a tab" + no_series},
        {"0:1|2: \t \t", "the targets part of '2: \\t \\t' holds only tabs" + no_series},
        {":\r", "the targets part of ':\\r' holds only a carriage return" + no_series},
        {":\n", "the targets part of ':\\n' holds only a line break" + no_series},
        {"\t:1", "the sources part of '\\t:1' holds only a tab" + no_series},
        {"0:1|\t", "the sources part of '\\t' holds only a tab" + no_series},
        {"1:\t\r",
         "the targets part of '1:\\t\\r' holds only whitespace other than blanks" + no_series},
        {"1\t2:3", ""},
        {"0:1\r", ""},
        // A line break with text after it joins two lines into one group.
        {"0:1\n2:0", "the selection holds a line break; separate groups with '|'"},
        {"0:1\r2:0", "the selection holds a carriage return; separate groups with '|'"},
        {"0:1\n \n", ""},
    };
    for (const auto& [key, fault] : cases)
        EXPECT_EQ(selector_fault(key, 6).value_or(""), fault) << "'" << key << "'";
}

// An empty group selects every pair; beside other groups that is named, alone it is the
// grammar's way to say "every pair".
TEST(EmptyGroupNote, NamesAnEmptyGroupBesideOthers) {
    const std::string every = " selects every pair";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0:1||2:0", "the empty group between '|' and '|'" + every},
        {"0:1| |2:0", "the empty group between '|' and '|'" + every},
        {"0:1| ", "the empty group after the last '|'" + every},
        {"|0:1", "the empty group before the first '|'" + every},
        {" |0:1|", "the empty group before the first '|'" + every},
        {":", ""},
        {"", ""},
        {"   ", ""},
        {"|", ""},
        {" | ", ""},
        {"0:1|", ""},
        {"0:1|2:0", ""},
    };
    for (const auto& [key, note] : cases)
        EXPECT_EQ(empty_group_note(key).value_or(""), note) << "'" << key << "'";
}

TEST(PrintableSelection, ControlCharactersAreQuotedOnOneLine) {
    EXPECT_EQ(printable_selection("0 1:2|:3"), "0 1:2|:3");
    EXPECT_EQ(printable_selection("0:1\n2\t\r\\\x1b\x7f"), "0:1\\n2\\t\\r\\\\\\x1b\\x7f");
    EXPECT_EQ(printable_selection("\xce\xb1:1"), "\xce\xb1:1");  // UTF-8 stays as written
}

}  // namespace
