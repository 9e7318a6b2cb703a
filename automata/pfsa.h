// The probabilistic finite-state automaton `PFSA` and the two tables every model
// shares (`aut_table`, `pit_table`): construction, random walks, copies, text forms,
// and the operations of the model library declared with the class.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/symbol.h"
#include "foundation/symbolic_string.h"

// State -> (symbol -> next state); −1 means no transition.
using aut_table = std::map<int, std::map<symbol, int>>;
// State -> probability of each symbol, indexed by symbol.
using pit_table = std::map<int, std::vector<double>>;

struct drawing_style;

class PFSA {
public:
    pit_table pit;
    pit_table Xpit;
    aut_table aut;
    int current_state;
    std::vector<symbol> data;
    std::uint32_t alphabet_size;
    std::uint32_t num_states;
    std::vector<double> Stationary;
    std::vector<std::vector<double>> PI;
    std::map<symbol, std::vector<std::vector<double>>> Gamma;

    // ---- construction, copy, sampling, text forms ----
    // Empty tables, no sample; draws nothing.
    PFSA();
    // Random start (clock-reseeded platform generator) and a walk of 1000 steps.
    PFSA(pit_table pit_, aut_table aut_);
    // Given start state and a walk of 1000 steps.
    PFSA(pit_table pit_, aut_table aut_, int start_state);
    // Given start state and walk length (0: no sample).
    PFSA(pit_table pit_, aut_table aut_, int start_state, unsigned long length);
    // Reads an automaton file ("$" probability rows, "@" transition rows, "s", "len").
    explicit PFSA(std::string filename);
    // Copies the tables and walk state and draws a fresh sample of the source's length.
    PFSA(const PFSA& other);
    // As the copy, and empties the derived values; self-assignment changes nothing.
    PFSA& operator=(const PFSA& other);
    ~PFSA() = default;

    aut_table& get_aut() { return aut; }
    pit_table& get_pit() { return pit; }
    pit_table& get_Xpit() { return Xpit; }
    // The setters replace their table; sizes and sample stay. New own rows or transitions
    // also empty the derived values (Stationary, PI, Gamma), so that they are rebuilt
    // from the new tables; the crossed rows enter none of them.
    void set_pit(const pit_table& p) {
        pit = p;
        clear_derived();
    }
    void set_Xpit(const pit_table& p) { Xpit = p; }
    void set_aut(const aut_table& a) {
        aut = a;
        clear_derived();
    }
    // Empties Stationary, PI and Gamma.
    void clear_derived() {
        Stationary.clear();
        PI.clear();
        Gamma.clear();
    }

    // n letters from a fresh walk from a random start; alphabet size = pit row 0's length.
    Symbolic_string_ gen_data(unsigned long n);
    Symbolic_string_ gen_data() { return gen_data(1000); }

    // The whole model as text: the #PITILDE and #CONNX blocks, and #XPIT when filled.
    void mc_print(std::ostream& out) const;

    // ---- derived matrices, stationary distribution, likelihood ----
    // N is the number of rows of `aut`, K the number of entries of its row 0, both taken
    // at the call. A derived value that is empty or shaped for other tables is rebuilt
    // by the operations that read it.
    // PI[i][j]: sum of pit[i][s] over the symbols s < K that lead from i to j; an `aut`
    // without rows empties PI.
    void gen_PI();
    // Gamma[s][i][j] = pit[i][s] when symbol s leads from i to j, for every s < K; the map
    // holds no other symbols afterwards.
    void gen_Gamma();
    // Cesàro average of the powers of PI over 10000 products, read on the diagonal and
    // normalised; serial.
    void gen_Stationary();
    // The same over `iterations` products, each computed in one parallel region (on one
    // thread when the product is too small to share); 0 iterations leave the identity
    // term alone (uniform). Same bits as the serial build at any thread count.
    void gen_Stationary(unsigned int iterations);
    // Negative mean base-2 log-likelihood per symbol (0 when empty, +inf when a symbol is
    // impossible or at or beyond K).
    double log_likelihood(const std::vector<symbol>& seq);
    // One `log_likelihood` per sequence, in order, scored in parallel.
    std::vector<double> log_likelihood(const std::vector<std::vector<symbol>>& seqs);

    // ---- prediction ----
    // Row r of a prediction is the distribution of the symbol r + 1 steps after `seq`;
    // there are max(1, steps) rows. The belief after `seq` is the start belief carried
    // through the symbols' matrices, scaled to unit mass, plus 1e-6 per state, normalised.
    // No rows when `seq` holds a symbol at or beyond K or the start does not fit.
    // Rows of K own-symbol probabilities, from the stationary belief.
    std::vector<std::vector<double>> run(std::vector<symbol> seq, unsigned int steps);
    // Rows of the other stream's symbol probabilities (Xpit), from the stationary belief;
    // no rows unless Xpit holds the rows 0 … N−1.
    std::vector<std::vector<double>> runX(std::vector<symbol> seq, unsigned int steps);
    // As runX from the belief `mode` names: "stationary", "uniform", "random" (a random
    // start state); any other text starts from state 0.
    std::vector<std::vector<double>> runX(std::vector<symbol> seq, unsigned int steps,
                                          std::string mode);
    // As runX from the belief `initial` (N entries); the belief after `seq` goes to
    // `reached` (emptied when there are no rows).
    std::vector<std::vector<double>> runX(std::vector<symbol> seq, unsigned int steps,
                                          std::vector<double> initial,
                                          std::vector<double>& reached);
    // As runX from the state `state` (0 … N−1).
    std::vector<std::vector<double>> runX(std::vector<symbol> seq, unsigned int steps, int state);
    // Share of `seq`'s symbols read in each state along a walk from a random start; the
    // walk ends where the table has no transition, so the shares then sum to less than 1.
    std::vector<double> run_graph(std::vector<symbol> seq);

    // ---- products and projections ----
    // Every operation returns a new automaton on the heap; the caller owns it.
    // Independent product over the product alphabet (state i·N_B + j, symbol s·K_B + t).
    PFSA* operator|(PFSA& other);
    // Synchronous product on this automaton's symbols with `other`'s crossed rows,
    // restricted to its largest strongly connected component.
    PFSA* operator||(PFSA& other);
    // `other` with this automaton's long-run symbol distribution in each of its states,
    // from the stationary distribution of the synchronous product over `iterations`.
    PFSA* sync_proj(PFSA& other, unsigned int iterations);
    // `sync_proj` with 10000 iterations.
    PFSA* operator>>(PFSA& other);
    // Both automata's predictions multiplied in their joint state, then states merged
    // until no two rows lie within 0.0001.
    PFSA* operator+(PFSA& other);
    // States renumbered column by column of a grid with `columns` columns.
    PFSA* transpose_name(unsigned int columns);

    // ---- restriction, tempering, inversion ----
    // The largest strongly connected component, renumbered; stores the number of
    // transition entries of row 0 in this automaton's `alphabet_size`.
    PFSA* operator~();
    // Probability rows raised to the power `exponent` and renormalised; fresh sample.
    PFSA* operator*(double exponent);
    // Probability rows inverted entry by entry and renormalised; fresh sample.
    PFSA* operator!();

    // ---- drawing ----
    // What a drawing achieved; anything but `done` names the step that failed.
    enum class draw_status { done, dot_not_written, layout_not_started, layout_failed };
    // Crossed automaton to stem + ".dot", styled by `style`, a style already read, then
    // rendered by the layout program; sets `num_states` and `alphabet_size` from `aut`. An
    // empty `aut` writes nothing and gives `done`.
    draw_status drawGraphX(const std::string& stem, const drawing_style& style,
                           const std::string& label);
    // As above, styled by the style file `style_file`, read once; failures are named on
    // standard error.
    void drawGraphX(std::string stem, std::string style_file, std::string label);
    // This automaton with `num_states` states over `alphabet_size` symbols to stem + ".dot",
    // one arrow per transition of probability at least 0.01 labelled symbol(probability),
    // then rendered; an empty `aut` writes nothing. Failures are named on standard error.
    void drawGraph(std::string stem, std::string style_file, std::string label);
    // As above to "Inferred_mc.dot", every defined transition drawn, no label; drawn from the
    // stored counts even when `aut` is empty.
    void drawGraph(std::string style_file);
    // drawGraph("dot.cfg").
    void drawGraph();
};

// Transition rows: each next state followed by a blank, one row per line.
std::ostream& operator<<(std::ostream& out, const aut_table& aut);
// The sample, as hexadecimal letters each followed by a blank.
std::ostream& operator<<(std::ostream& out, const PFSA& model);
