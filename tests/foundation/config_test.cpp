// Keyed-block reader: which key line counts for each accessor, what missing files and
// keys leave, token conversion, and robustness against odd file content.
#include "foundation/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One scalar read: file content, key, value before, expected value and result.
template <typename T>
struct ScalarCase {
    const char* content;
    const char* key;
    T before;
    T expected;
    bool ok;
};

// Owns a fresh temp dir; `file` writes content verbatim and returns the path.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("VANTREL_TEST_TMP");
        std::string pattern = std::string(base ? base : "/tmp") + "/config_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string file(const std::string& content) {
        const std::string path = dir_ + "/cfg" + std::to_string(count_++);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string missing() const { return dir_ + "/absent.cfg"; }

    // Reads each case's key with `set` from a fresh file holding its content.
    template <typename T>
    void expect_scalars(const std::vector<ScalarCase<T>>& cases) {
        for (const auto& c : cases) {
            T out = c.before;
            const bool ok = CONFIG(file(c.content)).set(out, c.key);
            EXPECT_EQ(out, c.expected) << "content \"" << c.content << "\", key " << c.key;
            EXPECT_EQ(ok, c.ok) << "content \"" << c.content << "\", key " << c.key;
        }
    }

private:
    std::string dir_;
    int count_ = 0;
};

using ConfigScalar = ConfigTest;

TEST_F(ConfigScalar, KeyLineRules) {
    expect_scalars<int>({
        {"#A\n5\n", "A", -1, 5, true},
        {"#A\n5\n#A\n6\n", "A", -1, 6, true},             // later key line wins
        {"#A\n5\n#A\n", "A", -1, 5, true},                // later key, no value
        {"#A\n\n% note\n  %x y\n7\n", "A", -1, 7, true},  // skipped lines
        {"#A 9\n4\n", "A", -1, 4, true},                  // value on key line ignored
        {"#A 9\n", "A", -1, -1, true},                    // no value line at all
        {"# A\n5\n", "A", -1, -1, true},                  // "#" alone is no key line
        {"#a\n5\n", "A", -1, -1, true},                   // case-sensitive
        {"#AB\n5\n", "A", -1, -1, true},                  // whole token only
        {"   \t#A\n8\n", "A", -1, 8, true},               // indented key line
        {"#A\n#B\n3\n", "A", -1, 0, false},               // hash line taken as value
        {"#A\n#B\n3\n", "B", -1, 3, true},
        {"#A\n#A\n3\n", "A", -1, 0, false},  // value line is not a key line
        {"#A\n5 6 7\n", "A", -1, 5, true},   // first token only
        {"#A\r\n5\r\n", "A", -1, 5, true},   // CR line ends
        {"#A\n5", "A", -1, 5, true},         // no final line feed
        {"", "A", -1, -1, true},             // empty file
        {"#A", "A", -1, -1, true},
        {"5\n#B\n1\n", "A", -1, -1, true},  // absent key
        // A byte-order mark starts the file, not its first key line; elsewhere it is text.
        {"\xEF\xBB\xBF#A\n5\n", "A", -1, 5, true},
        {"\xEF\xBB\xBF#A\r\n6\r\n", "A", -1, 6, true},
        {"\xEF\xBB\xBF\n#A\n7\n", "A", -1, 7, true},
        {"#B\n\xEF\xBB\xBF#A\n8\n", "A", -1, -1, true},
        {"#A\n\xEF\xBB\xBF 9\n", "A", -1, 0, false},
    });
}

TEST_F(ConfigScalar, IntConversion) {
    expect_scalars<int>({
        {"#A\n-42\n", "A", 1, -42, true},
        {"#A\n+42\n", "A", 1, 42, true},
        {"#A\n12abc\n", "A", 1, 12, true},  // leading number counts
        {"#A\n1.9\n", "A", 1, 1, true},
        {"#A\nabc\n", "A", 1, 0, false},
        {"#A\n-\n", "A", 1, 0, false},
        {"#A\n3000000000\n", "A", 1, INT_MAX, false},
        {"#A\n-3000000000\n", "A", 1, INT_MIN, false},
    });
}

TEST_F(ConfigScalar, UnsignedConversion) {
    expect_scalars<unsigned>({
        {"#A\n4294967295\n", "A", 1u, 4294967295u, true},
        {"#A\n-1\n", "A", 1u, 4294967295u, true},  // wraps, succeeds
        {"#A\n-5\n", "A", 1u, 4294967291u, true},
        {"#A\n4294967296\n", "A", 1u, UINT_MAX, false},
        {"#A\nx\n", "A", 1u, 0u, false},
    });
}

TEST_F(ConfigScalar, DoubleConversion) {
    expect_scalars<double>({
        {"#A\n0.25\n", "A", 1.0, 0.25, true},
        {"#A\n-1.5e3\n", "A", 1.0, -1500.0, true},
        {"#A\n.5\n", "A", 1.0, 0.5, true},
        {"#A\n5.\n", "A", 1.0, 5.0, true},
        {"#A\n2.5x\n", "A", 1.0, 2.5, true},
        {"#A\n1e\n", "A", 1.0, 1.0, true},  // dangling exponent
        {"#A\n1e+\n", "A", 1.0, 1.0, true},
        {"#A\n3,5\n", "A", 1.0, 3.0, true},  // no decimal comma
        {"#A\ninf\n", "A", 1.0, 0.0, false},
        {"#A\nnan\n", "A", 1.0, 0.0, false},
        {"#A\n.\n", "A", 1.0, 0.0, false},
        {"#A\n1e400\n", "A", 1.0, DBL_MAX, false},
        {"#A\n-1e400\n", "A", 1.0, -DBL_MAX, false},
    });
}

TEST_F(ConfigScalar, BoolConversion) {
    expect_scalars<bool>({
        {"#A\n0\n", "A", true, false, true},
        {"#A\n1\n", "A", false, true, true},
        {"#A\n2\n", "A", false, true, false},
        {"#A\ntrue\n", "A", true, false, false},
    });
}

TEST_F(ConfigScalar, StringConversion) {
    expect_scalars<std::string>({
        {"#A\nhello world\n", "A", "x", "hello", true},
        {"#A\n#B\n1\n", "A", "x", "#B", true},
        {"#A\n\x01\xff\x80 5\n", "A", "x", "\x01\xff\x80", true},
        {"#A\n%c\nv\r\n", "A", "x", "v", true},
    });
}

TEST_F(ConfigTest, MissingFileLeavesEveryOutput) {
    const CONFIG config(missing());
    int i = 7;
    std::vector<double> list{1.0};
    std::vector<std::vector<symbol>> rows{{symbol(1)}};
    std::map<int, std::map<symbol, int>> table{{0, {{symbol(0), 9}}}};
    EXPECT_TRUE(config.set(i, "A"));
    EXPECT_TRUE(config.set_vector(list, "A"));
    EXPECT_TRUE(config.set_vector_vector(rows, "A"));
    EXPECT_TRUE(config.set_map(table, "A"));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(list, std::vector<double>{1.0});  // not emptied without a file
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(table.at(0).at(symbol(0)), 9);
}

// A file whose read fails (/proc/self/mem fails at its first byte) reads as ending there:
// for a library caller every key is absent. The tool refuses it instead.
TEST_F(ConfigTest, FailedReadLeavesTheDefaults) {
    const CONFIG config("/proc/self/mem");
    int i = 7;
    std::map<int, std::map<symbol, int>> table{{0, {{symbol(0), 9}}}};
    EXPECT_TRUE(config.set(i, "A"));
    EXPECT_TRUE(config.set_map(table, "A"));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(table.at(0).at(symbol(0)), 9);
}

struct ListCase {
    const char* content;
    std::vector<double> expected;
    bool ok;
};

TEST_F(ConfigTest, SetVector) {
    const std::vector<ListCase> cases = {
        {"#V\n1 2.5 -3\n", {1, 2.5, -3}, true},
        {"#V\n1\n#V\n2 3\n", {1}, true},       // first key line only
        {"#V 7\n\n% c\n4 5\n", {4, 5}, true},  // skipped lines, key-line value ignored
        {"#V\n1 2 #3\n", {1, 2, 0}, false},    // failed tokens append 0
        {"#V\n1 x 3\n", {1, 0, 3}, true},      // only the last conversion counts
        {"#V\n#X\n1\n", {}, true},             // hash line as value line: nothing
        {"#V\n", {}, true},
        {"#W\n1\n", {}, true},  // absent key empties the list
        {"#V\r\n1 2\r\n", {1, 2}, true},
        {"\xEF\xBB\xBF#V\n3 4\n", {3, 4}, true},
    };
    for (const auto& c : cases) {
        std::vector<double> out{99.0};
        const bool ok = CONFIG(file(c.content)).set_vector(out, "V");
        EXPECT_EQ(out, c.expected) << c.content;
        EXPECT_EQ(ok, c.ok) << c.content;
    }
}

using rows_t = std::vector<std::vector<symbol>>;

struct RowsCase {
    const char* content;
    rows_t expected;  // rows appended after the pre-existing row {9}
    bool ok;
};

TEST_F(ConfigTest, SetVectorVector) {
    const std::vector<RowsCase> cases = {
        {"#R\n0 1\n% c\n\n2 3 4\n#X\n5\n", {{0, 1}, {2, 3, 4}}, true},
        {"#R\n1\n#R\n2\n", {{1}}, true},  // first block only
        {"#R\n#X\n1\n", {}, true},
        {"#R\n-1 x\n", {{4294967295u, 0}}, false},
        {"#R\n1 2\n3", {{1, 2}, {3}}, true},  // end of file ends the block
        {"#S\n1\n", {}, true},
    };
    for (const auto& c : cases) {
        rows_t out{{symbol(9)}};
        const bool ok = CONFIG(file(c.content)).set_vector_vector(out, "R");
        rows_t expected{{symbol(9)}};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected) << c.content;
        EXPECT_EQ(ok, c.ok) << c.content;
    }
}

TEST_F(ConfigTest, SetMapAssignsRowsByNumber) {
    std::map<int, std::map<symbol, int>> table{{0, {{symbol(5), 5}}}, {3, {{symbol(0), 33}}}};
    const bool ok =
        CONFIG(file("#CONNX\n% c\n1 -1\n\n2 0 7\n#PITILDE\n0.5\n")).set_map(table, "CONNX");
    EXPECT_TRUE(ok);
    using row = std::map<symbol, int>;
    EXPECT_EQ(table.at(0), (row{{0, 1}, {1, -1}}));  // replaced, not merged
    EXPECT_EQ(table.at(1), (row{{0, 2}, {1, 0}, {2, 7}}));
    EXPECT_EQ(table.at(3), (row{{0, 33}}));  // beyond the block: untouched
    EXPECT_EQ(table.size(), 3u);
}

TEST_F(ConfigTest, SetMapDoubleValues) {
    std::map<int, std::map<symbol, double>> table;
    const bool ok = CONFIG(file("#PITILDE\n0.25 0.75\nx\n#PITILDE\n1\n")).set_map(table, "PITILDE");
    EXPECT_FALSE(ok);  // last conversion failed
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at(0).at(symbol(1)), 0.75);
    EXPECT_EQ(table.at(1).at(symbol(0)), 0.0);
}

TEST_F(ConfigTest, ReadsCurrentContentAtEveryCall) {
    const std::string path = file("#A\n1\n");
    const CONFIG config(path);
    int out = 0;
    config.set(out, "A");
    EXPECT_EQ(out, 1);
    std::ofstream(path) << "#A\n2\n";
    config.set(out, "A");
    EXPECT_EQ(out, 2);
}

TEST_F(ConfigTest, OddContentDoesNotDisturbReading) {
    std::string content(1 << 20, 'x');  // one very long line
    content += "\n";
    content += std::string("\0\x01\xfe #A\n", 7);  // NUL and high bytes, not a key line
    content += "#A\n42\n";
    int out = 0;
    EXPECT_TRUE(CONFIG(file(content)).set(out, "A"));
    EXPECT_EQ(out, 42);
}

TEST(ConfigHelpers, TokeniseAndPrefix) {
    using tokens = std::vector<std::string>;
    EXPECT_EQ(CONFIG::cheap_tokenise(""), tokens{});
    EXPECT_EQ(CONFIG::cheap_tokenise(" \t\r\v\f"), tokens{});
    EXPECT_EQ(CONFIG::cheap_tokenise("  #A\t b\r"), (tokens{"#A", "b"}));
    EXPECT_TRUE(CONFIG::strbeg("%abc", "%"));
    EXPECT_TRUE(CONFIG::strbeg("abc", ""));
    EXPECT_FALSE(CONFIG::strbeg("#", "#A"));
    EXPECT_FALSE(CONFIG::strbeg("a#", "#"));
}

}  // namespace
