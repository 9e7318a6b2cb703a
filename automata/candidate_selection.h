// Selection rules shared by the inferences: their parameter settings, the tests of a
// candidate's table, and the two ways the single-stream and multi-stream inferences
// score a candidate by data generated from it, the annihilation norm and the
// derivative distance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "automata/gparam.h"
#include "automata/morvane.h"
#include "foundation/symbolic_string.h"

namespace candidate_selection {

// Score of a candidate that carries no evidence; never selected.
constexpr double no_evidence = std::numeric_limits<double>::quiet_NaN();
// `ann_err` of an inference that selected nothing.
constexpr double no_selection = 10000.0;

// Depth of the annihilation norm of the constructors without parameters: 5, the tool's
// default, lowered while k^depth exceeds the 10000 generated letters, so the norm's
// table of every word up to that depth stays small for large alphabets.
std::uint32_t builtin_depth(std::uint32_t k);

// The parameters of the constructors without a gParam: sync search 0.001 over 4 words,
// tolerances 0.02 to 0.2 by 0.02, 10000 generated letters, `builtin_depth(k)`.
void use_builtin_parameters(morvane& m, std::uint32_t k);

// The nine copies every gParam constructor takes, from MIN_DEV_SYNC_SEARCH_ to
// EVALUATION_DEPTH.
void copy_parameters(morvane& m, const gParam& params);

// True when some row of `P` gives a symbol positive probability. A table without one
// learnt nothing; its data would be letters no row supports.
bool predicts_anything(const pit_table& P);

// True when row r of `P` gives symbol r probability 1 for every row r (within 1e-5
// summed): such a candidate only replays its states.
bool identity_table(const pit_table& P);

// The automaton whose `gen_data` stands for candidate i: its tables, with every pair
// (state, letter below the row length) that the transition table lacks made explicit
// as a transition to state 0, the reading every walk of the inference gives it. No
// sample is drawn.
PFSA generator(const morvane& m, std::size_t i);

// Scores every candidate that `eligible(i)` admits and that predicts something with
// `score(generator)`; a score strictly below `ann_err` selects the candidate. Scores
// that are not numbers are never selected.
template <class Eligible, class Score>
void select_lowest(morvane& m, Eligible eligible, Score score);

// (stream) + !(data), the letters of `stream` that agree with the inverted data; its
// depth norm, or `no_evidence` when the sum is empty (its depth norm would be a
// perfect 0).
double annihilation_depth_norm(const Symbolic_string_& stream, const Symbolic_string_& data,
                               std::uint32_t depth);

// How the word distances of one run of the derivative-distance score are combined.
enum class run_total { summed, averaged };

// The derivative-distance selection of the gParam constructors: candidates that replay
// their states (identity tables) or have fewer states than min(MIN_STATE_SIZE, largest
// size) are skipped; each other one is scored over `params.NUM_EACH` runs of generated
// data. With NUM_EACH below 1 there is no run and nothing is selected.
void select_by_derivatives(morvane& m, const gParam& params, run_total combine);

// ---- implementation details ----

// Makes candidate i the selection with `score`: `model` becomes the automaton built from
// its tables (a fresh walk), `ann_err` the score, `mrg_eps` its tolerance.
void select(morvane& m, std::size_t i, double score);

template <class Eligible, class Score>
void select_lowest(morvane& m, Eligible eligible, Score score) {
    if (m.no_model) return;
    for (std::size_t i = 0; i < m.Aut.size(); ++i) {
        if (!eligible(i) || !predicts_anything(m.Pit[i])) continue;
        PFSA g = generator(m, i);
        const double s = score(g);
        if (s < m.ann_err) select(m, i, s);
    }
}

}  // namespace candidate_selection
