// Multi-stream inference: pooled derivatives and tables (never across a border, the
// state carried over), agreement with the single-stream inference on one stream,
// recovery of a known process, and the three selections.
#include "automata/morvane_multistream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "automata/candidate_selection.h"
#include "foundation/random_source.h"
#include "inference_streams.h"

namespace {

using namespace inference_test;
namespace cs = candidate_selection;
using streams_t = std::vector<word>;

constexpr std::uint32_t golden_seed = 20240611;
// Seed of the generators in the tests that recompute a score: under a fixed seed a
// candidate of at most two states generates the same data every time.
constexpr unsigned long score_seed = 20240613;

void expect_no_selection(const morvane& m) {
    EXPECT_TRUE(m.model.aut.empty());
    EXPECT_EQ(m.ann_err, 10000.0);
    EXPECT_EQ(m.mrg_eps, 0.0);
}

void expect_same_candidates(const morvane& multi, const morvane& single) {
    EXPECT_EQ(multi.Sync, single.Sync);
    EXPECT_EQ(multi.Eps, single.Eps);
    EXPECT_EQ(multi.Aut, single.Aut);
    EXPECT_EQ(multi.Pit, single.Pit);
    EXPECT_FALSE(single.Aut.empty());
}

gParam quick_parameters(std::uint32_t depth = 2) {
    gParam p = parameters(depth);
    p.ANN_TEST_LEN_ = 1000;
    return p;
}

TEST(MultiStreamDerivative, PoolsCountsWithoutCrossingTheBorder) {
    const morvane_multistream m(streams_t{letters({0, 1, 0, 1}), letters({1, 0, 1, 0})}, 2);
    EXPECT_EQ(m.Phi.at({}), (letter_counts{{0, 4}, {1, 4}}));
    // (1) then 0: once in the first stream, twice in the second; the 1 1 at the border
    // is no occurrence.
    EXPECT_EQ(m.Phi.at(letters({1})), (letter_counts{{0, 3}, {1, 0}}));
    ASSERT_EQ(m.Datapins.size(), 2u);
    EXPECT_EQ(m.Datapins[0].at(letters({1})).at(0), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(m.Datapins[1].at(letters({1})).at(0), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_TRUE(m.seq.empty());
    EXPECT_TRUE(m.Datapin.empty());
}

TEST(MultiStreamTables, StateCarriesOverIntoTheNextStream) {
    gParam p = quick_parameters();
    p.EPS_MAX_ = 0.0;  // no candidates: the table below is walked alone
    morvane_multistream m(streams_t{letters({0, 1}), letters({1, 1})}, p);
    ASSERT_TRUE(m.no_model);
    m.no_model = false;
    // Each state leads to the state named by the letter read.
    m.Aut = {transitions({{0, 1}, {0, 1}})};
    m.getPit();
    // Walk 0 1 | 1 1 from state 0: the second stream starts in state 1. Starting it
    // afresh would give state 0 the row (1/3, 2/3); walking the empty base stream
    // would give two uniform rows.
    ASSERT_EQ(m.Pit.size(), 1u);
    EXPECT_EQ(m.Pit[0], (pit_table{{0, {0.5, 0.5}}, {1, {0.0, 1.0}}}));
    EXPECT_TRUE(m.seq.empty());
}

TEST(MultiStreamAgreement, OneStreamGivesTheSingleStreamCandidates) {
    const word golden = golden_mean(10000, golden_seed);
    expect_same_candidates(morvane_multistream(streams_t{golden}, 2), morvane(golden, 2));

    // Three letters at the default sweep: many candidates of many sizes.
    const word uniform = uniform_letters(5000, 3, 17);
    gParam p("no-such-config-file.cfg", 2);
    p.ANN_TEST_LEN_ = 500;
    const morvane single(Symbolic_string_(uniform), p);
    expect_same_candidates(
        morvane_multistream(std::vector<Symbolic_string_>{Symbolic_string_(uniform)}, p), single);
    expect_same_candidates(morvane_multistream(streams_t{uniform}, p), single);
}

TEST(MultiStreamBuiltin, RecoversTheGoldenMeanProcessFromFourStreams) {
    const word s = golden_mean(100000, golden_seed);
    streams_t parts;
    for (std::size_t i = 0; i < 4; ++i)
        parts.emplace_back(s.begin() + i * 25000, s.begin() + (i + 1) * 25000);
    const morvane_multistream m(parts, 2);
    ASSERT_EQ(m.Eps, sweep(0.02, 0.2, 0.02));
    for (const aut_table& A : m.Aut) EXPECT_EQ(A, golden_mean_table());
    EXPECT_EQ(m.model.aut, golden_mean_table());
    ASSERT_EQ(m.model.pit.size(), 2u);
    for (int r = 0; r < 2; ++r)
        EXPECT_LT(row_gap(m.model.pit.at(r), golden_mean_rows()[r]), 0.02) << "state " << r;
}

TEST(MultiStreamBuiltin, WithoutStreamsInfersNothing) {
    const morvane_multistream m(streams_t{}, 2);
    EXPECT_TRUE(m.no_model);
    EXPECT_TRUE(m.Aut.empty());
    expect_no_selection(m);
}

TEST(MultiStreamGParam, WithoutStreamsHasNoAlphabetAndNoCandidate) {
    testing::internal::CaptureStdout();
    const morvane_multistream strings(std::vector<Symbolic_string_>{}, quick_parameters());
    testing::internal::GetCapturedStdout();
    const morvane_multistream vectors(streams_t{}, quick_parameters());
    for (const morvane_multistream* m : {&strings, &vectors}) {
        EXPECT_EQ(m->alphabet_size, 0u);
        EXPECT_TRUE(m->no_model);
        EXPECT_TRUE(m->Aut.empty());
        expect_no_selection(*m);
    }
}

TEST(MultiStreamBuiltin, ScoresAgainstTheFirstStreamOnly) {
    // The candidates come from the second stream; the empty first one agrees with no
    // generated data, so there is no evidence for any candidate.
    const morvane_multistream m(streams_t{word{}, golden_mean(2000, golden_seed)}, 2);
    EXPECT_FALSE(m.Aut.empty());
    expect_no_selection(m);
}

TEST(MultiStreamBuiltin, ConstantStreamOverOneLetterSelectsItsOneStateModel) {
    // Over one letter the inversion leaves that letter everywhere and the norm is 0: the
    // one-state automaton emitting it is the stream's exact model.
    const pit_table row = {{0, {1.0}}};
    const morvane_multistream builtin(streams_t{constant(100, 0), constant(60, 0)}, 1);
    EXPECT_EQ(builtin.model.aut, transitions({{0}}));
    EXPECT_EQ(builtin.model.pit, row);
    EXPECT_EQ(builtin.ann_err, 0.0);
    for (const bool joined : {true, false}) {
        gParam p = quick_parameters();
        p.EXTREMELY_SHORT_ = joined;
        const morvane_multistream m(streams_t{constant(100, 0), constant(60, 0)}, p);
        EXPECT_EQ(m.model.pit, row) << "joined " << joined;
        EXPECT_EQ(m.ann_err, 0.0) << "joined " << joined;
    }
    // Over two letters the data invert to the other letter and nothing agrees.
    expect_no_selection(morvane_multistream(streams_t{constant(100, 0)}, 2));
}

TEST(MultiStreamVectors, AlphabetIsTheMostDistinctLettersOfOneStream) {
    // {0, 2} and {1}: alphabet 2, so letter 2 is never expanded; the walks read it as a
    // transition to state 0 and count it there.
    word first;
    for (int i = 0; i < 100; ++i) first.push_back(symbol(i % 2 == 0 ? 0 : 2));
    const morvane_multistream m(streams_t{first, constant(50, 1)}, quick_parameters());
    EXPECT_EQ(m.alphabet_size, 2u);
    EXPECT_EQ(m.Sync, letters({0}));
    ASSERT_EQ(m.Aut.size(), 10u);
    for (std::size_t i = 0; i < m.Aut.size(); ++i) {
        EXPECT_EQ(m.Aut[i], transitions({{-1, -1}}));
        EXPECT_EQ(m.Pit[i], (pit_table{{0, {0.0, 0.0, 1.0}}}));
    }
}

// The depth norm of each stream's annihilation sum against the data that the alternating
// table generates under `score_seed`.
std::vector<double> sums_against_alternating(const streams_t& streams, std::uint32_t length,
                                             std::uint32_t depth) {
    PFSA g;
    g.aut = alternating_table();
    g.pit = {{0, {0.0, 1.0}}, {1, {1.0, 0.0}}};
    const Symbolic_string_ data = g.gen_data(length);
    std::vector<double> norms;
    for (const word& s : streams)
        norms.push_back(cs::annihilation_depth_norm(Symbolic_string_(s), data, depth));
    return norms;
}

TEST(MultiStreamVectors, PerStreamMeanCountsEmptySumsInTheDivisor) {
    const fixed_rng_seed seed(score_seed);
    const streams_t streams = {alternating(40), alternating(30), word{}};
    gParam p = quick_parameters();
    p.EXTREMELY_SHORT_ = false;
    const morvane_multistream m(streams, p);
    for (const aut_table& A : m.Aut) ASSERT_EQ(A, alternating_table());
    const std::vector<double> n = sums_against_alternating(streams, p.ANN_TEST_LEN_, 2);
    ASSERT_TRUE(std::isnan(n[2]));  // the empty stream's sum
    ASSERT_GT(n[0] + n[1], 0.0);
    EXPECT_DOUBLE_EQ(m.ann_err, (n[0] + n[1]) / 3);
    EXPECT_EQ(m.mrg_eps, m.Eps.front());  // equal scores keep the first candidate
}

TEST(MultiStreamVectors, JoinedStreamsAreScoredAsOne) {
    const fixed_rng_seed seed(score_seed);
    const streams_t streams = {alternating(40), alternating(30)};
    const morvane_multistream m(streams, quick_parameters());
    word all = streams[0];
    all.insert(all.end(), streams[1].begin(), streams[1].end());
    EXPECT_DOUBLE_EQ(m.ann_err, sums_against_alternating({all}, 1000, 2)[0]);
}

TEST(MultiStreamStrings, AveragesTheWordDistancesOfTheSingleStreamRule) {
    const fixed_rng_seed seed(score_seed);
    const word s = alternating(400);
    const gParam p = quick_parameters();
    const morvane single(Symbolic_string_(s), p);
    testing::internal::CaptureStdout();
    const morvane_multistream multi(std::vector<Symbolic_string_>{Symbolic_string_(s)}, p);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "multi-stream morvane..\n");
    // The generated data's table holds Sync, its next EVALUATION_DEPTH successors and
    // their prefixes.
    morvane order;
    order.alphabet_size = 2;
    std::set<word> entries;
    word w = single.Sync;
    for (std::uint32_t j = 0; j <= p.EVALUATION_DEPTH; ++j, order.inc(w))
        for (std::size_t len = 0; len <= w.size(); ++len)
            entries.emplace(w.begin(), w.begin() + len);
    ASSERT_LT(single.ann_err, 10000.0);
    EXPECT_EQ(multi.mrg_eps, single.mrg_eps);
    EXPECT_DOUBLE_EQ(multi.ann_err * static_cast<double>(entries.size()), single.ann_err);
}

TEST(MultiStreamStrings, WithoutRunsSelectsNothing) {
    gParam p = quick_parameters();
    p.NUM_EACH = -1;
    testing::internal::CaptureStdout();
    const morvane_multistream m(std::vector<Symbolic_string_>{Symbolic_string_(alternating(50))},
                                p);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(m.Aut.empty());
    expect_no_selection(m);
}

}  // namespace
