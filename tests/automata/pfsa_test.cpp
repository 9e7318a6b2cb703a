// PFSA construction, walks, copy and assignment, gen_data, the automaton file and the
// three text forms. Walks are checked draw for draw under a fixed seed.
#include "automata/pfsa.h"

#include <gsl/gsl_randist.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/random_source.h"
#include "foundation/walk_rules.h"

namespace {

// Any fixed value makes every generator reproducible; this one has no meaning.
constexpr unsigned long kSeed = 31415;

std::vector<symbol> letters(std::initializer_list<std::uint32_t> values) {
    return std::vector<symbol>(values.begin(), values.end());
}

// Two states over two letters, every transition defined.
const pit_table kPit = {{0, {0.3, 0.7}}, {1, {0.8, 0.2}}};
const aut_table kAut = {{0, {{0, 1}, {1, 0}}}, {1, {{0, 0}, {1, 1}}}};

// The walk as the algorithm states it, for complete tables: `steps` draws from `state`.
std::vector<symbol> reference_walk(const pit_table& pit, const aut_table& aut, int state,
                                   unsigned long steps) {
    const rng_handle rng = make_seeded_rng();
    const std::size_t k = pit.begin()->second.size();
    std::vector<symbol> out;
    for (unsigned long i = 0; i < steps; ++i) {
        const symbol s = draw_letter(pit.at(state), k, gsl_ran_flat(rng.get(), 0.0, 1.0));
        out.push_back(s);
        state = aut.at(state).at(s);
    }
    return out;
}

// ---- construction and walks ----

TEST(Construction, EmptyAutomatonHoldsNothing) {
    const PFSA m;
    EXPECT_TRUE(m.pit.empty() && m.aut.empty() && m.data.empty() && m.Xpit.empty());
    EXPECT_EQ(m.alphabet_size, 0u);
    EXPECT_EQ(m.num_states, 0u);
    EXPECT_EQ(m.current_state, 0);
}

TEST(Construction, FromTablesWalksDrawForDraw) {
    std::vector<symbol> expected;
    {
        const fixed_rng_seed seed(kSeed);
        expected = reference_walk(kPit, kAut, 1, 500);
    }
    const fixed_rng_seed seed(kSeed);
    const PFSA m(kPit, kAut, 1, 500);
    EXPECT_EQ(m.data, expected);
    EXPECT_EQ(m.alphabet_size, 2u);
    EXPECT_EQ(m.num_states, 2u);
    const PFSA thousand(kPit, kAut);  // two rows: the random start is state 0
    EXPECT_EQ(thousand.data.size(), 1000u);
    EXPECT_TRUE(thousand.Xpit.empty() && thousand.Stationary.empty());
}

TEST(Construction, LengthZeroDrawsNoSample) {
    const PFSA m(kPit, kAut, 1, 0);
    EXPECT_TRUE(m.data.empty());
    EXPECT_EQ(m.current_state, 1);
}

TEST(Construction, RandomStartIsNeverTheLastRow) {
    // Every transition is −1, so the walk ends at once and current_state shows the start.
    const aut_table dead = {{0, {{0, -1}}}, {1, {{0, -1}}}, {2, {{0, -1}}}};
    const pit_table one_letter = {{0, {1.0}}, {1, {1.0}}, {2, {1.0}}};
    for (int i = 0; i < 20; ++i) EXPECT_LT(PFSA(one_letter, dead).current_state, 2);
    for (int rows : {1, 2}) {
        pit_table p(one_letter.begin(), std::next(one_letter.begin(), rows));
        aut_table a(dead.begin(), std::next(dead.begin(), rows));
        EXPECT_EQ(PFSA(p, a).current_state, 0) << rows << " rows";
    }
}

TEST(Walk, EndsAtATransitionOfMinusOne) {
    // State 0 emits 0 (row (1, 0)) and goes to 1; state 1 emits 1 (u > 0), which is −1 there.
    const pit_table pit = {{0, {1.0, 0.0}}, {1, {0.0, 1.0}}};
    const aut_table aut = {{0, {{0, 1}, {1, 1}}}, {1, {{0, 0}, {1, -1}}}};
    const PFSA m(pit, aut, 0, 100);
    EXPECT_EQ(m.data, letters({0}));
    EXPECT_EQ(m.current_state, 1);
}

TEST(Walk, NeverMovesToAStateWithoutAProbabilityRow) {
    // Next state 7 does not exist and a missing entry counts as no transition.
    const pit_table pit = {{0, {1.0, 0.0}}};
    EXPECT_TRUE(PFSA(pit, {{0, {{0, 7}, {1, 0}}}}, 0, 10).data.empty());
    EXPECT_TRUE(PFSA(pit, {{0, {{1, 0}}}}, 0, 10).data.empty());
    const PFSA no_row(pit, kAut, 1, 10);  // the start itself has no row
    EXPECT_TRUE(no_row.data.empty());
    EXPECT_EQ(no_row.current_state, 1);
    EXPECT_TRUE(PFSA(pit_table(), kAut, 0, 10).data.empty());
}

// ---- copy and assignment ----

TEST(Copy, DrawsItsOwnSampleOfTheSourcesLength) {
    PFSA source(kPit, kAut, 0, 300);
    source.Xpit = {{0, {0.5, 0.5}}};
    source.Stationary = {0.5, 0.5};
    const PFSA copy(source);
    EXPECT_EQ(copy.data.size(), 300u);
    EXPECT_EQ(copy.pit, source.pit);
    EXPECT_EQ(copy.Xpit, source.Xpit);
    EXPECT_EQ(copy.aut, source.aut);
    EXPECT_TRUE(copy.Stationary.empty());
    EXPECT_EQ(copy.num_states, 2u);
}

TEST(Copy, OfAnAutomatonWithoutSampleDrawsNothing) {
    PFSA source;
    source.pit = kPit;
    source.aut = kAut;
    source.current_state = 1;
    const PFSA copy(source);
    EXPECT_TRUE(copy.data.empty());
    EXPECT_EQ(copy.current_state, 1);
    EXPECT_EQ(copy.alphabet_size, 2u);  // recomputed from the copied table
}

TEST(Assignment, ReplacesSampleAndEmptiesDerivedValues) {
    // The target's letters 2 and 3 cannot come out of the source's two-letter rows.
    const pit_table pit4 = {{0, {0.0, 0.0, 0.5, 0.5}}};
    const aut_table aut4 = {{0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}}};
    PFSA target(pit4, aut4, 0, 50);
    target.Stationary = {1.0};
    target.PI = {{1.0}};
    target.Gamma[symbol(0)] = {{1.0}};
    const PFSA source(kPit, kAut, 0, 40);
    target = source;
    EXPECT_EQ(target.data.size(), 40u);
    for (const symbol& s : target.data) EXPECT_LT(s.value, 2u);
    EXPECT_TRUE(target.Stationary.empty() && target.PI.empty() && target.Gamma.empty());
    EXPECT_EQ(target.aut, kAut);
    EXPECT_EQ(target.alphabet_size, 2u);
}

TEST(Assignment, ToItselfChangesNothing) {
    PFSA m(kPit, kAut, 0, 30);
    m.Stationary = {0.25, 0.75};
    const std::vector<symbol> before = m.data;
    PFSA& self = m;
    m = self;
    EXPECT_EQ(m.data, before);
    EXPECT_EQ(m.Stationary, (std::vector<double>{0.25, 0.75}));
}

// ---- gen_data ----

TEST(GenData, DrawsNLettersOverRowZerosLength) {
    PFSA m(kPit, kAut, 0, 0);
    const Symbolic_string_ s = m.gen_data(777);
    EXPECT_EQ(s.seq.size(), 777u);
    EXPECT_EQ(s.alphabet_size, 2u);
    EXPECT_TRUE(m.data.empty());  // the sample is not touched
    EXPECT_EQ(m.gen_data().seq.size(), 1000u);
    const Symbolic_string_ none = m.gen_data(0);
    EXPECT_TRUE(none.seq.empty());
    EXPECT_EQ(none.alphabet_size, 2u);
}

TEST(GenData, LetterFrequenciesFollowTheRow) {
    const pit_table pit = {{0, {0.25, 0.75}}};
    const aut_table aut = {{0, {{0, 0}, {1, 0}}}};
    PFSA m(pit, aut, 0, 0);
    const fixed_rng_seed seed(kSeed);
    const Symbolic_string_ s = m.gen_data(100000);
    double ones = 0;
    for (const symbol& x : s.seq) ones += x.value;
    // Standard deviation of the share is about 0.0014.
    EXPECT_NEAR(ones / 100000.0, 0.75, 0.01);
}

TEST(GenData, KeepsALetterWithoutTransitionAndStays) {
    // State 0 emits 1 (u > 0), which has no transition: the walk stays and keeps n letters.
    const pit_table pit = {{0, {0.0, 1.0}}, {1, {1.0, 0.0}}};
    const aut_table aut = {{0, {{0, 1}, {1, -1}}}, {1, {{0, 0}, {1, 0}}}};
    PFSA m(pit, aut, 0, 0);
    const Symbolic_string_ s = m.gen_data(25);
    EXPECT_EQ(s.seq, std::vector<symbol>(25, symbol(1)));
    EXPECT_EQ(m.current_state, 0);
}

TEST(GenData, NothingToDrawFromGivesAnEmptyStream) {
    PFSA empty;
    EXPECT_TRUE(empty.gen_data(10).seq.empty());
    EXPECT_EQ(empty.gen_data(10).alphabet_size, 0u);
    PFSA empty_row;
    empty_row.pit = {{0, {}}};
    empty_row.aut = {{0, {}}};
    EXPECT_TRUE(empty_row.gen_data(10).seq.empty());
}

// ---- automaton file ----

class AutomatonFile : public testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("VANTREL_TEST_TMP");
        std::string pattern = std::string(base ? base : "/tmp") + "/pfsa_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::remove(path().c_str());
        rmdir(dir_.c_str());
    }
    std::string path() const { return dir_ + "/model.txt"; }
    PFSA read(const std::string& text) const {
        std::ofstream(path()) << text;
        return PFSA(path());
    }

private:
    std::string dir_;
};

TEST_F(AutomatonFile, ReadsRowsStartAndLength) {
    const PFSA m = read(
        "% a comment line\n"
        "$ 0.3 0.7\n"
        "@ 1 0 \n"  // the trailing blank adds nothing
        "\n"
        "$ -1 0.8 0.2\n"  // exactly −1 is not stored
        "@ 0 1\n"
        "s 0\n"
        "s 1\n"  // a later line replaces an earlier one
        "len 0\n");
    EXPECT_EQ(m.pit, kPit);
    EXPECT_EQ(m.aut, kAut);
    EXPECT_EQ(m.current_state, 1);
    EXPECT_TRUE(m.data.empty());
    EXPECT_EQ(m.alphabet_size, 2u);
    EXPECT_EQ(m.num_states, 2u);
}

TEST_F(AutomatonFile, CarriageReturnsAndTabsReadAlike) {
    const PFSA m = read("$\t0.3 0.7\r\n@ 1\t0\r\n$ 0.8 0.2\r\n@ 0 1\r\nlen 5\r\n");
    EXPECT_EQ(m.pit, kPit);
    EXPECT_EQ(m.aut, kAut);
    EXPECT_EQ(m.data.size(), 5u);
}

TEST_F(AutomatonFile, UnequalRowCountsGiveAnEmptyAutomaton) {
    const PFSA m = read("$ 0.5 0.5\n$ 0.5 0.5\n@ 0 0\ns 1\nlen 9\n");
    EXPECT_TRUE(m.pit.empty() && m.aut.empty() && m.data.empty());
    EXPECT_EQ(m.current_state, 0);
    EXPECT_EQ(m.num_states, 0u);
}

TEST_F(AutomatonFile, MissingFileGivesAnEmptyAutomaton) {
    const PFSA m(path() + ".absent");
    EXPECT_TRUE(m.pit.empty() && m.aut.empty() && m.data.empty());
}

TEST_F(AutomatonFile, AStartLineLeavesThePlatformGeneratorAlone) {
    srandom(4242);
    const int next = rand();
    srandom(4242);
    (void)read("$ 1\n@ 0\ns 0\nlen 3\n");
    EXPECT_EQ(rand(), next);
}

TEST_F(AutomatonFile, TextWhereNumbersBelongEndsTheRowOrSetsNothing) {
    const PFSA m = read(
        "$ 0.3 0.7 x 0.1\n"  // the row ends at the first token that is not a number
        "@ 1 0 1.5 1\n"
        "$ 0.8 0.2\n"
        "@ 0 1\n"
        "s one\n"   // not a number: no start is set, so the random start applies
        "len -4\n"  // a negative length sets nothing: the default 1000 applies
        "len\n");
    EXPECT_EQ(m.pit, kPit);
    EXPECT_EQ(m.aut, kAut);
    EXPECT_EQ(m.current_state >= 0 && m.current_state <= 1, true);
    EXPECT_EQ(m.data.size(), 1000u);
}

// No machine holds 9e18 letters (36 exabytes): the request is refused before any is drawn,
// with the file and line named, and the tables are still read.
TEST_F(AutomatonFile, SampleLengthBeyondMemoryDrawsNothing) {
    testing::internal::CaptureStderr();
    const PFSA m = read("$ 0.3 0.7\n@ 1 0\nlen 5\nlen 9000000000000000000\n$ 0.8 0.2\n@ 0 1\n");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m.pit, kPit);
    EXPECT_EQ(m.aut, kAut);
    EXPECT_TRUE(m.data.empty());
    EXPECT_EQ(err.rfind(path() + ":4: sample length 9000000000000000000 needs 36000000000000000000 "
                                 "bytes, more than the ",
                        0),
              0u)
        << err;
    EXPECT_NE(err.find(" bytes of memory; no sample is drawn\n"), std::string::npos) << err;
}

// ---- text forms ----

TEST(TransitionRows, OneLinePerStateWithMinusOneForNone) {
    std::ostringstream out;
    out << aut_table{{0, {{0, 1}, {1, -1}}}, {1, {{0, 0}, {1, 1}}}};
    EXPECT_EQ(out.str(), "1 -1 \n0 1 \n");
    std::ostringstream empty;
    empty << aut_table();
    EXPECT_EQ(empty.str(), "");
}

TEST(SamplePrinter, HexadecimalLettersAndTheBaseIsLeftHex) {
    PFSA m;
    m.data = letters({10, 1, 255});
    std::ostringstream out;
    out << m << 17;
    EXPECT_EQ(out.str(), "a 1 ff 11");
    std::ostringstream untouched;
    untouched << PFSA() << 17;
    EXPECT_EQ(untouched.str(), "17");
}

TEST(McPrint, WritesTheBlocks) {
    PFSA m;
    m.pit = kPit;
    m.aut = {{0, {{0, 1}, {1, -1}}}, {1, {{0, 0}, {1, 1}}}};
    std::ostringstream out;
    m.mc_print(out);
    EXPECT_EQ(out.str(),
              "%PITILDE: size(2)\n#PITILDE \n0.3 0.7 \n0.8 0.2 \n"
              "%CONNX: size(2)\n#CONNX \n1 -1 \n0 1 \n");
    m.Xpit = {{0, {0.1, 0.2, 0.7}}, {1, {1, 0, 0}}};
    std::ostringstream with_x;
    m.mc_print(with_x);
    EXPECT_NE(with_x.str().find("%XPIT: Xsize(3)\n#XPIT \n0.1 0.2 0.7 \n1 0 0 \n"),
              std::string::npos);
}

TEST(McPrint, WritesNothingWithoutTables) {
    PFSA m;
    m.aut = kAut;
    std::ostringstream out;
    m.mc_print(out);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
