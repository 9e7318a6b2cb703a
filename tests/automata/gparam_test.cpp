// Inference parameters: defaults, the constructor's depth, and keys from the file.
#include "automata/gparam.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Owns a fresh temp dir holding one configuration file.
class GParamTest : public ::testing::Test {
protected:
    // Makes a unique directory under VANTREL_TEST_TMP, or /tmp when that is unset; mkdtemp
    // rewrites the XXXXXX in place, and a failed ASSERT here stops the test before its body runs.
    void SetUp() override {
        const char* base = std::getenv("VANTREL_TEST_TMP");
        std::string pattern = std::string(base ? base : "/tmp") + "/gparam_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // Removes the directory and everything in it through the shell; the single quotes keep a path
    // with spaces as one argument.
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Every call writes the same file name, so a second call in one test replaces the first
    // content.
    std::string file(const std::string& content) {
        const std::string path = dir_ + "/g_config.cfg";
        // The unnamed stream is flushed and closed at the end of this statement, before the path
        // is returned and the constructor opens it.
        std::ofstream(path) << content;
        return path;
    }
    // Names a file inside the fresh directory that nothing creates, so the constructor finds no
    // file.
    std::string missing() const { return dir_ + "/absent.cfg"; }

private:
    std::string dir_;
};

// Compares every field exactly with its built-in default except EVALUATION_DEPTH, which depends on
// the argument or the file.
void expect_defaults_but_depth(const gParam& g) {
    EXPECT_EQ(g.MIN_DEV_SYNC_SEARCH_, 0.001);
    EXPECT_EQ(g.LOOP_COUNT_SYNC_SEARCH_, 1u);
    EXPECT_EQ(g.SYN_PREF_LENGTH_, 4u);
    EXPECT_EQ(g.EPS_MIN_, 0.001);
    EXPECT_EQ(g.EPS_MAX_, 0.05);
    EXPECT_EQ(g.EPS_STEP_, 0.001);
    EXPECT_EQ(g.ANN_TEST_LEN_, 100000u);
    EXPECT_TRUE(g.COL_PRINT);
    EXPECT_TRUE(g.EXTREMELY_SHORT_);
    EXPECT_EQ(g.NUM_EACH, 1);
    EXPECT_EQ(g.MIN_STATE_SIZE, 0);
    EXPECT_TRUE(g.USE_GAMMA);
}

TEST_F(GParamTest, MissingFileGivesDefaults) {
    // With no file the depth comes from the second constructor argument.
    const gParam g(missing(), 5);
    expect_defaults_but_depth(g);
    EXPECT_EQ(g.EVALUATION_DEPTH, 5u);
}

TEST_F(GParamTest, FileDepthWinsOverTheArgument) {
    // A key is a "#NAME" line with its value on the next line; here the file's 3 replaces the
    // argument 5.
    const gParam g(file("#EVALUATION_DEPTH\n3\n"), 5);
    expect_defaults_but_depth(g);
    EXPECT_EQ(g.EVALUATION_DEPTH, 3u);
}

TEST_F(GParamTest, OneFlagChangesOnlyItself) {
    // Defaults with only USE_GAMMA switched off, used below as the reference for an untouched
    // field.
    gParam expected(missing(), 2);
    expected.USE_GAMMA = false;
    const gParam g(file("#USE_GAMMA\n0\n"), 2);
    EXPECT_FALSE(g.USE_GAMMA);
    EXPECT_EQ(g.EVALUATION_DEPTH, 2u);
    EXPECT_EQ(g.EPS_MAX_, expected.EPS_MAX_);
    EXPECT_TRUE(g.COL_PRINT);
}

TEST_F(GParamTest, EveryKeyIsReadWithItsType) {
    // EPS_MAX_ appears twice, first as 0.2 and last as 0.3, which shows how a repeated key is
    // resolved.
    const gParam g(file("#EPS_MIN_\n0.01\n#EPS_MAX_\n0.2\n#EPS_STEP_\n0.005\n"
                        "#ANN_TEST_LEN_\n500\n#COL_PRINT\n0\n#EVALUATION_DEPTH\n7\n"
                        "#SYN_PREF_LENGTH_\n6\n#LOOP_COUNT_SYNC_SEARCH_\n-1\n"
                        "#MIN_DEV_SYNC_SEARCH_\n0.02\n#EXTREMELY_SHORT_\n0\n#NUM_EACH\n-3\n"
                        "#MIN_STATE_SIZE\n4\n#USE_GAMMA\n0\n#EPS_MAX_\n0.3\n"),
                   1);
    EXPECT_EQ(g.EPS_MIN_, 0.01);
    EXPECT_EQ(g.EPS_MAX_, 0.3);  // the later block wins
    EXPECT_EQ(g.EPS_STEP_, 0.005);
    EXPECT_EQ(g.ANN_TEST_LEN_, 500u);
    EXPECT_FALSE(g.COL_PRINT);
    EXPECT_EQ(g.EVALUATION_DEPTH, 7u);
    EXPECT_EQ(g.SYN_PREF_LENGTH_, 6u);
    EXPECT_EQ(g.LOOP_COUNT_SYNC_SEARCH_, 4294967295u);  // unsigned read wraps a minus sign
    EXPECT_EQ(g.MIN_DEV_SYNC_SEARCH_, 0.02);
    EXPECT_FALSE(g.EXTREMELY_SHORT_);
    EXPECT_EQ(g.NUM_EACH, -3);
    EXPECT_EQ(g.MIN_STATE_SIZE, 4);
    EXPECT_FALSE(g.USE_GAMMA);
}

}  // namespace
