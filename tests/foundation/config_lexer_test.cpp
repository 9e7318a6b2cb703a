// The lexer of the configuration format: the lines of a file, a byte-order mark at its start
// being no part of the first line, and the tokens of a line.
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

}  // namespace
