// Reading text model files back, the one-state uniform model and the reference chains.
#include "automata/model_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "derived_reference.h"
#include "model_dir.h"

namespace {

using namespace derived_test;
using SCC_UTIL__::FWN;
using SCC_UTIL__::generate_mc;
using SCC_UTIL__::read_mc;

// Each test gets its own model_dir, so files written in one test are gone before the next.
class ModelFile : public ::testing::Test {
protected:
    std::string write(const std::string& text) const { return dir_.write(text); }
    std::string missing() const { return dir_.missing(); }

private:
    model_dir dir_;
};

// A crossed model as the tool writes it: two states driven by three source symbols,
// per state the probabilities of the target's two symbols.
const char* const kCrossedModel =
    "#SEQNAME\n0\n#SEQNAMEB\n1\n"
    "#CONNX\n0 1 1 \n1 0 0 \n\n"
    "#PITILDE\n0.25 0.75 \n0.6 0.4 \n\n"
    "#DELAY\n1\n#ANNERR \n0.01\n#MRGEPS \n0.05\n#GAMMA \n0.4\n";

// What the tool writes for a record without an automaton.
const char* const kNoRowsModel =
    "#SEQNAME\n0\n#SEQNAMEB\n1\n#CONNX\n\n#PITILDE\n\n"
    "#DELAY\n1\n#ANNERR \n1e+06\n#MRGEPS \n0\n#GAMMA \n0\n";

// The PITILDE block of kCrossedModel as a table keyed by state, two target-symbol probabilities
// per state.
const pit_table kFileRows = {{0, {0.25, 0.75}}, {1, {0.6, 0.4}}};
// The CONNX block: three entries per state, one for each source symbol.
const aut_table kFileTransitions = transitions({{0, 1, 1}, {1, 0, 0}});

// The result read_mc gives when the file has no usable automaton: no tables, no generated data and
// zero states.
void expect_empty(const PFSA& m) {
    EXPECT_TRUE(m.aut.empty());
    EXPECT_TRUE(m.pit.empty());
    EXPECT_TRUE(m.Xpit.empty());
    EXPECT_TRUE(m.data.empty());
    EXPECT_EQ(m.num_states, 0u);
}

// ---- read_mc ----

TEST_F(ModelFile, CrossedTypeGivesUniformOwnRowsAndTheFileRowsAsCrossedRows) {
    // With "XPFSA" the own rows are uniform over the three CONNX columns, 1/3 each, and the file's
    // two-entry rows become the crossed rows.
    const PFSA m = read_mc(write(kCrossedModel), "XPFSA");
    EXPECT_EQ(m.aut, kFileTransitions);
    const std::vector<double> third(3, 1.0 / 3.0);
    EXPECT_EQ(m.pit, pit_table({{0, third}, {1, third}}));
    EXPECT_EQ(m.Xpit, kFileRows);
    EXPECT_EQ(m.num_states, 2u);
    EXPECT_EQ(m.alphabet_size, 3u);
    EXPECT_EQ(m.data.size(), 1000u);  // uniform rows, every transition defined
}

TEST_F(ModelFile, OtherTypesTakeTheFileRowsForBoth) {
    // The type is matched exactly, so lowercase "xpfsa" is treated like the empty type and "PFSA".
    for (const char* type : {"", "PFSA", "xpfsa"}) {
        const PFSA m = read_mc(write(kCrossedModel), type);
        EXPECT_EQ(m.pit, kFileRows) << type;
        EXPECT_EQ(m.Xpit, kFileRows) << type;
        EXPECT_EQ(m.aut, kFileTransitions) << type;
    }
}

TEST_F(ModelFile, CrossedModelReadAsOwnStaysWithinItsRows) {
    // Own rows of two entries under transitions over three symbols: symbol 2 has no own
    // probability, so it is impossible, and rows of `run` give it 0.
    PFSA m = read_mc(write(kCrossedModel), "");
    EXPECT_TRUE(std::isfinite(m.log_likelihood(letters({0, 1, 1, 0}))));
    // Symbol 2 has no own probability, so that step has probability 0 and the bits per symbol
    // become +infinity.
    EXPECT_EQ(m.log_likelihood(letters({0, 2})), std::numeric_limits<double>::infinity());
    // Two steps give two prediction rows, each three wide to match the transition table rather
    // than the two-entry probability rows.
    const auto rows = m.run(letters({0, 1}), 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].size(), 3u);
    EXPECT_EQ(rows[0][2], 0.0);
}

// A missing file, an empty file and a record with empty CONNX and PITILDE blocks all give the
// empty automaton, under either type.
TEST_F(ModelFile, MissingEmptyOrRowlessFilesGiveTheEmptyAutomaton) {
    expect_empty(read_mc(missing(), "XPFSA"));
    expect_empty(read_mc(write(""), "XPFSA"));
    expect_empty(read_mc(write(kNoRowsModel), "XPFSA"));
    expect_empty(read_mc(write(kNoRowsModel), ""));
}

TEST_F(ModelFile, BlocksOfDifferentRowCountsGiveTheEmptyAutomaton) {
    // Two transition rows against three probability rows.
    const std::string three_rows = "#CONNX\n0 1 \n1 0 \n\n#PITILDE\n0.5 0.5 \n0.5 0.5 \n1 0 \n";
    expect_empty(read_mc(write(three_rows), "XPFSA"));
    expect_empty(read_mc(write(three_rows), ""));
}

TEST_F(ModelFile, TransitionsWithoutProbabilityRows) {
    const std::string path = write("#CONNX\n0 1 \n1 0 \n");
    // Nothing to draw from: the transitions are kept, unwalked.
    const PFSA own = read_mc(path, "");
    EXPECT_EQ(own.aut, transitions({{0, 1}, {1, 0}}));
    EXPECT_TRUE(own.pit.empty());
    EXPECT_TRUE(own.data.empty());
    // The crossed form has its own uniform rows and no crossed rows to predict with.
    PFSA crossed = read_mc(path, "XPFSA");
    EXPECT_EQ(crossed.pit, pit_table({{0, {0.5, 0.5}}, {1, {0.5, 0.5}}}));
    EXPECT_TRUE(crossed.Xpit.empty());
    // With no crossed rows there is nothing to predict from, so runX returns no rows.
    EXPECT_TRUE(crossed.runX(letters({0, 1}), 1).empty());
}

// ---- FWN ----

TEST(OneStateUniformModel, OneSymbolLoopsWithCertainty) {
    // One state and one symbol: the state loops with probability 1, so all 1000 generated symbols
    // are 0.
    const PFSA m = FWN(1);
    EXPECT_EQ(m.aut, transitions({{0}}));
    EXPECT_EQ(m.pit, probabilities({{1.0}}));
    EXPECT_EQ(m.data, std::vector<symbol>(1000, symbol(0)));
}

TEST(OneStateUniformModel, EverySymbolEquallyLikely) {
    // With k symbols the single state loops on each with probability 1/k; here 1/4.
    const PFSA m = FWN(4);
    EXPECT_EQ(m.aut, transitions({{0, 0, 0, 0}}));
    EXPECT_EQ(m.pit, probabilities({{0.25, 0.25, 0.25, 0.25}}));
}

TEST(OneStateUniformModel, NoSymbolsDrawNothing) {
    // With no symbols the one state has empty rows, and nothing can be drawn.
    const PFSA m = FWN(0);
    EXPECT_EQ(m.aut.size(), 1u);
    EXPECT_TRUE(m.aut.at(0).empty());
    EXPECT_TRUE(m.pit.at(0).empty());
    EXPECT_TRUE(m.data.empty());
}

// ---- generate_mc ----

struct chain_case {
    // k symbols, n states, the type letter, and the expected transitions and rows.
    unsigned k, n;
    const char* type;
    std::vector<std::vector<int>> next;
    std::vector<std::vector<double>> rows;
};

// The rows hold thirds, sevenths and similar fractions, so the test compares them with
// EXPECT_DOUBLE_EQ rather than exactly.
const chain_case kChains[] = {
    {2, 2, "M", {{0, 1}, {0, 1}}, {{2.0 / 3, 1.0 / 3}, {1.0 / 3, 2.0 / 3}}},
    {3, 2, "T", {{1, 0, 1}, {0, 1, 0}}, {{1.0 / 6, 1.0 / 3, 0.5}, {1.0 / 3, 0.5, 1.0 / 6}}},
    {2,
     4,
     "M",
     {{0, 1}, {2, 3}, {0, 1}, {2, 3}},
     {{0.4, 0.6}, {3.0 / 7, 4.0 / 7}, {0.8, 0.2}, {1.0 / 3, 2.0 / 3}}},
    {2, 3, "S", {{0, 1}, {1, 2}, {2, 0}}, {{0.4, 0.6}, {0.75, 0.25}, {1.0 / 3, 2.0 / 3}}},
};

TEST(ReferenceChains, WorkedExamples) {
    for (const chain_case& c : kChains) {
        const PFSA m = generate_mc(c.k, c.n, c.type);
        EXPECT_EQ(m.aut, transitions(c.next)) << c.k << " " << c.n << " " << c.type;
        ASSERT_EQ(m.pit.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            for (std::size_t s = 0; s < c.k; ++s)
                EXPECT_DOUBLE_EQ(m.pit.at(static_cast<int>(i))[s], c.rows[i][s])
                    << c.type << " row " << i;
    }
}

// All three "M" tables agree with target (i·k + s) mod n; for k = 2 and n = 3, state 1 on symbol 0
// gives 2 mod 3 = 2.
TEST(ReferenceChains, TransitionRules) {
    // "M" with n = k: symbol s always leads to state s.
    EXPECT_EQ(generate_mc(3, 3, "M").aut, transitions({{0, 1, 2}, {0, 1, 2}, {0, 1, 2}}));
    EXPECT_EQ(generate_mc(2, 3, "M").aut, transitions({{0, 1}, {2, 0}, {1, 2}}));
    EXPECT_EQ(generate_mc(3, 2, "M").aut, transitions({{0, 1, 0}, {1, 0, 1}}));
}

// For each type and size, every one of the n rows sums to 1 within 1e-12.
TEST(ReferenceChains, EveryRowSumsToOne) {
    const struct {
        unsigned k, n;
        const char* type;
    } cases[] = {{2, 2, "M"}, {3, 9, "M"}, {5, 3, "S"}, {4, 8, "T"}, {7, 2, "T"}, {3, 3, "S"}};
    for (const auto& c : cases) {
        const PFSA m = generate_mc(c.k, c.n, c.type);
        ASSERT_EQ(m.pit.size(), c.n);
        for (const auto& row : m.pit) {
            double total = 0.0;
            for (double p : row.second) total += p;
            EXPECT_NEAR(total, 1.0, 1e-12) << c.k << " " << c.n << " " << c.type;
        }
    }
}

// With zero or one state, every type, including one that is not known, gives FWN(3)'s tables.
TEST(ReferenceChains, AtMostOneStateIsTheUniformModel) {
    for (unsigned n : {0u, 1u})
        for (const char* type : {"M", "T", "S", "other"}) {
            const PFSA m = generate_mc(3, n, type);
            EXPECT_EQ(m.aut, FWN(3).aut) << n << type;
            EXPECT_EQ(m.pit, FWN(3).pit) << n << type;
        }
}

TEST(ReferenceChains, UnknownTypeHasRowsAndNoTransitions) {
    // An unknown type still builds n rows but no transitions, so no walk happens and no data is
    // generated.
    const PFSA m = generate_mc(2, 3, "Q");
    EXPECT_TRUE(m.aut.empty());
    EXPECT_EQ(m.pit.size(), 3u);
    EXPECT_TRUE(m.data.empty());
}

TEST(ReferenceChains, NoSymbolsDrawNothing) {
    // With no symbols the three states keep empty rows and no data is drawn.
    const PFSA m = generate_mc(0, 3, "M");
    EXPECT_EQ(m.aut.size(), 3u);
    for (const auto& row : m.pit) EXPECT_TRUE(row.second.empty());
    EXPECT_TRUE(m.data.empty());
}

}  // namespace
