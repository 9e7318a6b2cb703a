// The configuration format: the lines of a file, a byte-order mark at its start being no part
// of the first line, the tokens of a line, and the part each line plays for a key.
#include "foundation/config_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scratch_dir.h"

namespace {

using lines = std::vector<std::string>;

lines lines_of(const std::string& path) {
    config_lexer::line_reader in(path);
    lines out;
    for (std::string_view line; in.next(line);) out.emplace_back(line);
    return out;
}

// The mark starts the file only: a part of it, or one on a later line, is text.
TEST(ConfigLexer, ByteOrderMarkIsNoPartOfTheFirstLine) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        std::string text;
        lines expected;
    } cases[] = {
        {bom + "#A\n5\n", {"#A", "5"}},
        {bom + "\n#A", {"", "#A"}},
        {bom, {""}},
        {"\xEF\xBB", {"\xEF\xBB"}},
        {"\xEF\xBBx\r\n", {"\xEF\xBBx\r"}},
        {"#A\n" + bom + "5\n", {"#A", bom + "5"}},
    };
    const scratch_dir dir;
    for (const auto& c : cases) EXPECT_EQ(lines_of(dir.write("k.cfg", c.text)), c.expected);
    EXPECT_FALSE(config_lexer::line_reader(dir.file("absent.cfg")).is_open());
}

TEST(ConfigLexer, TokensAreSeparatedByBlanks) {
    using config_lexer::tokenise;
    EXPECT_EQ(tokenise(""), lines{});
    EXPECT_EQ(tokenise(" \t\r\v\f"), lines{});
    EXPECT_EQ(tokenise("  #A\t b\r"), (lines{"#A", "b"}));
    EXPECT_EQ(config_lexer::first_token("\t%c x"), "%c");
    EXPECT_TRUE(config_lexer::is_significant("#A"));
    EXPECT_FALSE(config_lexer::is_significant("%c"));
    EXPECT_FALSE(config_lexer::is_significant(""));
}

// Each line's part for key A, one letter a line: '.' none, 'K' key line, 'V' value line,
// 'R' row, 'L' later key line. Lines are given by their first tokens ("" for a blank line).
TEST(ConfigLexer, KeyFollowerGivesEachLineItsPart) {
    using config_lexer::key_reading;
    const struct {
        key_reading reading;
        std::vector<std::string_view> firsts;
        std::string parts;
    } cases[] = {
        // The last value wins; a value line is never a key line, whatever it holds.
        {key_reading::last_value, {"#A", "", "%c", "5", "#A", "#A", "#B", "#A", "#B"}, "K..VKV.KV"},
        {key_reading::last_value, {"#", "#AB", "#a", "x", "#A"}, "....K"},
        // A list takes the line under its first key line unless that is a hash line.
        {key_reading::first_value, {"#A", "%c", "1", "2", "#A"}, "K.V.L"},
        {key_reading::first_value, {"#A", "#A", "1"}, "KL."},
        // Rows run to the next hash line; comments and blank lines inside are no rows.
        {key_reading::first_rows,
         {"x", "#A", "0", "%c", "", "1", "#B", "2", "#A", "3"},
         ".KR..R..L."},
    };
    for (const auto& c : cases) {
        config_lexer::key_follower follower("A", c.reading);
        std::string parts;
        for (const std::string_view first : c.firsts)
            parts += ".KVRL"[static_cast<int>(follower.next(first))];
        EXPECT_EQ(parts, c.parts) << c.parts;
    }
}

// A token reads as the number it begins with; the length is that of the number alone.
TEST(ConfigLexer, NumberLengthIsTheLeadingNumber) {
    using config_lexer::number_length;
    EXPECT_EQ(number_length("12abc", false), 2u);
    EXPECT_EQ(number_length("-1.5e3x", true), 6u);
    EXPECT_EQ(number_length("-1.5e3x", false), 2u);
    EXPECT_EQ(number_length("1e+", true), 1u);  // a dangling exponent is no part of it
    EXPECT_EQ(number_length(".5", true), 2u);
    EXPECT_EQ(number_length("+", false), 0u);
    EXPECT_EQ(number_length(".", true), 0u);
    EXPECT_EQ(number_length("inf", true), 0u);
}

}  // namespace
