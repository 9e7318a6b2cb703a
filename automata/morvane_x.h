// `morvane_x`: the crossed inference. The source stream's history drives the states;
// each state carries the distribution of the target's symbol that follows. The whole
// inference runs in the constructor, which leaves `model`, `gamma`, `mrg_eps`,
// `ann_err`, `mean_entropy`, `best_score` and `mismatched_candidates`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "automata/gparam.h"
#include "automata/morvane.h"
#include "foundation/symbolic_string.h"

// Final: its base has virtual steps and no virtual destructor, so nothing may derive from it
// and be destroyed as a morvane_x.
class morvane_x final : public morvane {
public:
    std::vector<symbol> X;          // source symbols
    std::vector<symbol> Y;          // target symbols
    std::uint32_t X_alphabet_size;  // the source's alphabet; also morvane::alphabet_size
    std::uint32_t Y_alphabet_size;  // the target's alphabet: the probability rows' length
    std::size_t min_len;            // min(|X|, |Y|): the positions the derivatives count
    bool USE_GAMMA;                 // score with gamma (else with the mean state entropy)
    double gamma;                   // gamma of the selected candidate; 0 without one
    // Candidates whose probability tables getPit left with a state the walks never
    // counted in (a target too short for the source's walk, or none at all).
    std::size_t mismatched_candidates;

    // ann_err, mean_entropy and best_score of an inference that selects nothing.
    static constexpr double no_selection = 1000000.0;

    // Runs the whole inference of `target` from `source`: synchronising word, candidate
    // automata of the tolerance sweep, their probability tables, and the scoring that
    // selects one. Without a selection `model` stays empty, `gamma` 0, `ann_err` 1e6
    // and `mrg_eps` 0. Each stream's letters are expected to be 0 … alphabet_size−1 with
    // every letter present; a stream coded otherwise loses letters and misleads the model.
    // getPit writes a line to standard output for each mismatched candidate unless
    // `print_mismatch` is false; the count is kept either way.
    morvane_x(Symbolic_string_ source, Symbolic_string_ target, gParam params,
              bool print_mismatch = true);

    // Crossed derivative: Phi[w] counts the target symbol after each occurrence of the
    // source word w; the occurrence lists run over the source.
    void getPhi(std::vector<symbol> w) override;
    // Crossed probability tables: the source drives each candidate, the target is counted.
    // Adds each candidate with a state left without counts to `mismatched_candidates`.
    void getPit() override;

private:
    bool print_mismatch_;  // getPit names each mismatched candidate on standard output

    // Scores candidate `b` and selects it when its score is the lowest so far; the streams
    // hold the letters of X and Y meanwhile.
    void score_candidate(std::size_t b, const Symbolic_string_& source,
                         const Symbolic_string_& target, int runs, double target_entropy);
    // Mean norm of `runs` annihilation sums (~target) + !(source * M). Sums that come
    // out empty carry no evidence and are left out; not a number when all are empty.
    double mean_annihilation_norm(const PFSA& M, const Symbolic_string_& source,
                                  const Symbolic_string_& target, int runs) const;
    // Relative visit frequency of each state over `runs` walks of the source letters `x`
    // from random starts.
    std::vector<double> state_weights(const aut_table& A, const std::vector<symbol>& x,
                                      int runs) const;
    // Entropy in bits of the target's symbol distribution over all of Y.
    double target_entropy() const;
};
