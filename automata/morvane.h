// `morvane`: the base of the inference classes. It holds the derivative counts of
// words, the synchronising word, the candidate automata of the tolerance sweep with
// their probability tables, and the selected model with its result values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "automata/pfsa.h"
#include "foundation/symbol.h"
#include "foundation/word_tables.h"

// What an inference prints for a candidate whose probability table leaves states without
// counts.
inline constexpr const char* aut_pit_mismatch_text = "EXCEPTION: aut and pit size mismatch";

// The steps every inference runs in its constructor: `getSync`, `getAut`, `getPit`,
// then its own scoring. `getPhi` and `getPit` are virtual so that the crossed and
// multi-stream inferences count their own way; every call from the base steps,
// including the recursion inside `getPhi`, goes through them. Objects are held by
// value (the destructor is not virtual).
class morvane {
public:
    std::vector<symbol> seq;  // the single input stream (empty in the derived classes)
    Phi_table Phi;            // word -> counts of the symbol that follows it
    Datapin_table Datapin;    // word -> following symbol -> ascending start positions
    std::map<std::vector<symbol>, std::vector<double>> Phi_prob;  // kept beside Phi; unused
    std::uint32_t alphabet_size = 0;  // k: words and transitions run over 0 … k−1
    std::vector<symbol> Sync;         // synchronising word: state 0 of every candidate
    std::vector<double> Eps;          // tolerance of each candidate, parallel to Aut
    std::vector<aut_table> Aut;       // candidate automata
    std::vector<pit_table> Pit;       // probability table of each candidate
    bool no_model = false;            // set when the sweep yields no candidate at all
    PFSA model;                       // the selected automaton

    // Copies of the inference parameters.
    double MIN_DEV_SYNC_SEARCH_ = 0.0;
    std::uint32_t LOOP_COUNT_SYNC_SEARCH_ = 0;
    std::uint32_t SYN_PREF_LENGTH_ = 0;
    double EPS_MIN_ = 0.0;
    double EPS_MAX_ = 0.0;
    double EPS_STEP_ = 0.0;
    std::uint32_t ANN_TEST_LEN_ = 0;
    bool COL_PRINT = false;
    std::uint32_t EVALUATION_DEPTH = 0;

    // Results. `mrg_eps` stays 0 when no candidate is selected.
    double mrg_eps = 0.0;       // tolerance of the selected candidate
    double ann_err = 0.0;       // error of the selected candidate
    double mean_entropy = 0.0;  // mean state entropy of the selected candidate
    double best_score = 0.0;    // lowest candidate score so far

    // Empty tables and model; the constructors that run an inference set the rest.
    morvane();
    ~morvane();

    // ---- single-stream inference ----
    // Infers an automaton of `letters` over 0 … k−1 with built-in parameters, selecting
    // the candidate whose generated data leave the least structure against the stream.
    morvane(const std::vector<symbol>& letters, std::uint32_t k);
    // Infers an automaton of `stream` with `params` (declared in automata/gparam.h),
    // selecting the candidate whose generated data best reproduce its derivatives.
    morvane(Symbolic_string_ stream, class gParam params);

    // ---- derivatives and synchronising word ----
    // Advances `w` in place to its successor (shortest first, then lexicographic over
    // 0 … k−1) and returns it.
    std::vector<symbol>& inc(std::vector<symbol>& w);
    // Makes sure Phi[w] (and the occurrence lists behind it) is computed; memoised.
    virtual void getPhi(std::vector<symbol> w);
    // The derivative rule behind `getPhi`, over the positions below `len`: Phi[w] counts
    // the symbol of `counted` after each occurrence of w in `drive`, Datapin[w] files
    // the occurrence under the symbol of `drive` there. Memoised; missing prefixes are
    // computed first through the virtual `getPhi`.
    void derive(const std::vector<symbol>& w, const std::vector<symbol>& drive,
                const std::vector<symbol>& counted, std::size_t len);
    // The shortest word after which prepending a symbol no longer changes what follows.
    std::vector<symbol> getSync();
    // Colours `text` black on white for the console when COL_PRINT is on.
    std::string _color(std::string text);

    // ---- candidate automata, components and probability tables ----
    // Probability table of every candidate of Aut, appended to Pit; nothing when no_model.
    virtual void getPit();
    // The tolerance sweep: grows one table per tolerance, splits it, appends to Eps, Aut.
    void getAut();
    // The strongly connected pieces of `A`, renumbered (one-state pieces collapse into
    // one trailing one-state table).
    std::vector<aut_table> getComponent(aut_table A);
};

// One line per word: the word, ": ", each count written as a double and a blank.
std::ostream& operator<<(std::ostream& out, const Phi_table& phi);
// One line per word: the word, "-->", then a blank and each value.
std::ostream& operator<<(std::ostream& out,
                         const std::map<std::vector<symbol>, std::vector<double>>& table);
// The selected model's "#PITILDE" and "#CONNX" blocks; nothing without a model.
std::ostream& operator<<(std::ostream& out, const morvane& inference);

// Implementation details shared by the inference classes below.
namespace morvane_detail {

// Entry j of a probability vector; entries beyond its end count as 0.
inline double entry(const std::vector<double>& p, std::size_t j) {
    return j < p.size() ? p[j] : 0.0;
}

// A candidate's transitions as a dense N × k grid for the walks over whole streams.
// −1 stays "no transition"; a (state, symbol) pair the table lacks, including every
// symbol at or above k, reads as a transition to state 0. The table is not changed.
class transition_grid {
public:
    transition_grid(const aut_table& A, std::uint32_t k);

    std::size_t states() const { return states_; }
    // Next state of `state` on `x`: −1 for none, 0 for a pair the table lacks.
    int next(std::size_t state, symbol x) const {
        return x.value < k_ ? cells_[state * k_ + x.value] : 0;
    }

private:
    std::size_t states_;
    std::uint32_t k_;
    std::vector<int> cells_;
};

// The letters of a stream as compact codes: `letters[c]` is the symbol of code c (in
// ascending order) and `code[i]` the code of position i, so that per-symbol tables
// stay as small as the number of distinct symbols, whatever their values.
struct symbol_codes {
    std::vector<symbol> letters;
    std::vector<std::uint32_t> code;

    explicit symbol_codes(const std::vector<symbol>& stream);
};

// Visit counts of the probability-table walks: per state and symbol code, with the
// number of states counted at least once.
class visit_counts {
public:
    visit_counts(std::size_t states, std::size_t codes);

    void add(std::size_t state, std::uint32_t code) {
        ++cells_[state * codes_ + code];
        if (state_total_[state]++ == 0) ++counted_states_;
    }
    bool has_counts(std::size_t state) const { return state_total_[state] != 0; }
    bool every_state_counted() const { return counted_states_ == states_; }
    std::size_t counted_states() const { return counted_states_; }
    // The symbols counted in `state` with their counts (symbols never counted absent).
    letter_counts of(std::size_t state, const std::vector<symbol>& letters) const;

private:
    std::size_t states_;
    std::size_t codes_;
    std::vector<std::uint32_t> cells_;
    std::vector<std::uint64_t> state_total_;
    std::size_t counted_states_ = 0;
};

// Visit counts over `codes` symbol codes of the walks through `grid` that start at the
// states 0, 1, … in turn until every state has a count: at most N walks, usually one.
// `walk(start, counts)` runs one walk from `start`.
template <class Walk>
visit_counts count_walks(const transition_grid& grid, std::size_t codes, Walk walk) {
    visit_counts counts(grid.states(), codes);
    for (std::size_t start = 0; start < grid.states(); ++start) {
        walk(start, counts);
        if (counts.every_state_counted()) break;
    }
    return counts;
}

// Probability table of a candidate: each state's row from its counts, or, for a state
// without counts, from its defined transitions (1 per symbol m < `fill` whose
// transition is not −1); then zeros for every symbol below `fill` the row lacks.
pit_table probability_table(const visit_counts& counts, const std::vector<symbol>& letters,
                            const transition_grid& grid, std::uint32_t fill);

}  // namespace morvane_detail
