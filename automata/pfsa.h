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
    // The setters change only their table: sizes, sample and derived values stay.
    void set_pit(const pit_table& p) { pit = p; }
    void set_Xpit(const pit_table& p) { Xpit = p; }
    void set_aut(const aut_table& a) { aut = a; }

    // n letters from a fresh walk from a random start; alphabet size = pit row 0's length.
    Symbolic_string_ gen_data(unsigned long n);
    Symbolic_string_ gen_data() { return gen_data(1000); }

    // The whole model as text: the #PITILDE and #CONNX blocks, and #XPIT when filled.
    void mc_print(std::ostream& out) const;

    // ---- derived matrices, stationary distribution, likelihood ----

    // ---- prediction ----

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
    // Crossed automaton to stem + ".dot", styled by the style file, then rendered by the
    // layout program; sets `num_states` and `alphabet_size` from `aut`. An empty `aut`
    // writes nothing and gives `done`.
    draw_status drawGraphX(std::string stem, std::string style_file, std::string label);
};

// Transition rows: each next state followed by a blank, one row per line.
std::ostream& operator<<(std::ostream& out, const aut_table& aut);
// The sample, as hexadecimal letters each followed by a blank.
std::ostream& operator<<(std::ostream& out, const PFSA& model);
