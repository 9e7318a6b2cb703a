// The crossed inference: derivatives of source words counted on the target, the
// crossed probability tables, and the scoring that selects one candidate by gamma
// (or by the mean state entropy) times its annihilation norm.
#include "automata/morvane_x.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <map>
#include <utility>

#include "automata/candidate_selection.h"
#include "foundation/annihilation_run.h"
#include "foundation/numeric.h"

namespace {

using morvane_detail::symbol_codes;
using morvane_detail::transition_grid;
using morvane_detail::visit_counts;

// Mean over the rows of P of −Σ p ln p, over the indices of state 0's row.
double mean_state_entropy(const pit_table& P) {
    const auto first = P.find(0);
    const std::size_t width = first == P.end() ? 0 : first->second.size();
    double h = 0.0;
    for (const auto& [state, row] : P) {
        for (std::size_t j = 0; j < width; ++j) {
            const double p = morvane_detail::entry(row, j);
            if (p > 0.0) h += -p * std::log(p);
        }
    }
    return h / static_cast<double>(P.size());
}

// Σ_j weight[j] · H(P[j]) in ascending state order, in bits.
double conditional_entropy(const std::vector<double>& weights, const pit_table& P) {
    static const std::vector<double> empty_row;
    double h = 0.0;
    for (std::size_t j = 0; j < weights.size(); ++j) {
        const auto row = P.find(static_cast<int>(j));
        h += weights[j] * dist_entropy(row == P.end() ? empty_row : row->second);
    }
    return h;
}

}  // namespace

morvane_x::morvane_x(Symbolic_string_ source, Symbolic_string_ target, gParam params,
                     bool print_mismatch)
    : X(std::move(source.seq)),
      Y(std::move(target.seq)),
      X_alphabet_size(source.alphabet_size),
      Y_alphabet_size(target.alphabet_size),
      min_len(std::min(X.size(), Y.size())),
      USE_GAMMA(params.USE_GAMMA),
      gamma(0.0),
      mismatched_candidates(0),
      print_mismatch_(print_mismatch) {
    candidate_selection::copy_parameters(*this, params);
    ann_err = mean_entropy = best_score = no_selection;
    mrg_eps = 0.0;
    no_model = false;
    alphabet_size = X_alphabet_size;

    Sync = getSync();
    getAut();
    getPit();
    srandom(static_cast<unsigned>(std::time(nullptr)));
    gamma = 0.0;
    if (no_model || Aut.empty()) return;
    // Without a run there is no evidence: NUM_EACH 0 leaves every score not a number,
    // and a negative count must not pass its empty total off as a perfect score.
    const int runs = params.NUM_EACH;
    if (runs < 1) return;
    const double h_y = USE_GAMMA ? target_entropy() : 0.0;
    // The annihilation runs take streams: the letters move back into them for the scoring
    // and return to X and Y after it, so that each stream is held once.
    source.seq.swap(X);
    target.seq.swap(Y);
    for (std::size_t b = 0; b < Aut.size(); ++b) score_candidate(b, source, target, runs, h_y);
    source.seq.swap(X);
    target.seq.swap(Y);
}

// Occurrences of the word in the source, counting the target symbol that follows.
void morvane_x::getPhi(std::vector<symbol> w) { derive(w, X, Y, min_len); }

// The source drives each candidate from start states 0, 1, … in turn; each defined
// transition counts the next target symbol in the current state. At most N walks of
// the source per candidate, usually one.
void morvane_x::getPit() {
    if (no_model) return;
    const symbol_codes codes(Y);
    for (const aut_table& A : Aut) {
        const transition_grid grid(A, alphabet_size);
        const visit_counts counts = morvane_detail::count_walks(
            grid, codes.letters.size(), [&](std::size_t state, visit_counts& c) {
                std::size_t t = 0;
                for (std::size_t i = 0; i < X.size() && t < Y.size(); ++i) {
                    const int next = grid.next(state, X[i]);
                    if (next == -1) continue;
                    c.add(state, codes.code[t]);
                    ++t;
                    state = static_cast<std::size_t>(next);
                }
            });
        if (!counts.every_state_counted()) {
            ++mismatched_candidates;
            if (print_mismatch_) std::cout << aut_pit_mismatch_text << std::endl;
        }
        Pit.push_back(
            morvane_detail::probability_table(counts, codes.letters, grid, Y_alphabet_size));
    }
}

double morvane_x::target_entropy() const {
    letter_counts counts;
    for (std::uint32_t m = 0; m < Y_alphabet_size; ++m) counts.emplace(symbol(m), 0u);
    for (const symbol y : Y) ++counts[y];
    return dist_entropy(mk_stochastic(counts));
}

// Each run draws afresh: a walk of the source, k − 1 thinnings inside the inversion
// and one thinning of the target, built in buffers the runs share.
double morvane_x::mean_annihilation_norm(const PFSA& M, const Symbolic_string_& source,
                                         const Symbolic_string_& target, int runs) const {
    annihilation_run run(M, source, target);
    double total = 0.0;
    int counted = 0;
    for (int r = 0; r < runs; ++r) {
        const Symbolic_string_& sum = run.next();
        // An empty sum carries no evidence: its depth norm would be a perfect 0, and its
        // reflected norm depends on the alphabet alone.
        if (sum.seq.empty()) continue;
        // The sum is thrown away, so the norm of a fresh stream (no memo tables) serves.
        total += USE_GAMMA ? sum.fresh_reflected_norm(EVALUATION_DEPTH)
                           : sum.fresh_norm(EVALUATION_DEPTH);
        ++counted;
    }
    return counted == 0 ? std::numeric_limits<double>::quiet_NaN() : total / counted;
}

// A walk's visits depend only on its start state, so each distinct start is walked
// once and weighted by how often it was drawn: at most min(runs, N) walks of the source.
std::vector<double> morvane_x::state_weights(const aut_table& A, const std::vector<symbol>& x,
                                             int runs) const {
    const transition_grid grid(A, alphabet_size);
    const std::size_t n = grid.states();
    std::map<std::size_t, std::uint64_t> drawn;  // start state -> number of runs
    std::size_t state = 0;
    for (int r = 0; r < runs; ++r) {
        if (n > 1) state = static_cast<std::size_t>(rand() % static_cast<int>(n - 1));
        ++drawn[state];
    }
    std::vector<std::uint64_t> visits(n, 0);
    std::vector<std::uint64_t> walk(n);
    for (const auto& [start, times] : drawn) {
        std::fill(walk.begin(), walk.end(), 0);
        std::size_t q = start;
        for (const symbol letter : x) {
            ++walk[q];
            const int next = grid.next(q, letter);
            q = next == -1 ? 0 : static_cast<std::size_t>(next);
        }
        for (std::size_t j = 0; j < n; ++j) visits[j] += times * walk[j];
    }
    // The exact product: a 32-bit one would wrap for long streams.
    const double steps = static_cast<double>(runs) * static_cast<double>(x.size());
    std::vector<double> weights(n);
    for (std::size_t j = 0; j < n; ++j) weights[j] = static_cast<double>(visits[j]) / steps;
    return weights;
}

void morvane_x::score_candidate(std::size_t b, const Symbolic_string_& source,
                                const Symbolic_string_& target, int runs, double target_entropy) {
    const aut_table& A = Aut[b];
    const pit_table& P = Pit[b];
    // A table that predicts nothing (e.g. the one-state table whose transitions are all
    // −1) learnt nothing about the target, although its entropy of 0 would look perfect.
    if (A.empty() || !candidate_selection::predicts_anything(P)) return;
    PFSA M;
    M.aut = A;
    M.pit = P;
    const double mean_norm = mean_annihilation_norm(M, source, target, runs);
    if (std::isnan(mean_norm)) return;  // never selected: skip the weight walks
    double score;
    double g = 0.0;
    double me = 0.0;
    if (USE_GAMMA) {
        const double h_c = conditional_entropy(state_weights(A, source.seq, runs), P);
        if (!(h_c > target_entropy) && target_entropy > 0.0) {
            const double r = h_c / target_entropy;
            g = 1.0 - r;
            score = r * mean_norm;
        } else {
            score = mean_norm;
        }
    } else {
        me = mean_state_entropy(P);
        score = mean_norm * me;
    }
    if (!(score < best_score)) return;
    model.aut = A;
    model.pit = P;
    if (USE_GAMMA)
        gamma = g;
    else
        mean_entropy = me;
    ann_err = mean_norm;
    best_score = score;
    mrg_eps = Eps[b];
}
