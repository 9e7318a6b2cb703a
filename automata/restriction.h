// Restriction of transition and probability tables to their largest strongly connected
// component: the table-level steps shared by `PFSA::operator~`, the synchronous products
// and state merging, so that intermediate tables need not become automata.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "automata/pfsa.h"

namespace automaton_algebra {

// Number of entries in transition row 0 (0 when the table has no row 0).
std::size_t row0_width(const aut_table& aut);

// Probability row of `state`, or an empty row when the table lacks it.
const std::vector<double>& row_or_empty(const pit_table& pit, int state);

// States of the largest strongly connected component of the graph with one vertex per
// row 0 … N−1 and one edge per defined transition on a symbol below `width`, ascending.
// Components are numbered in the order the depth-first search completes them; among
// equally large ones the lowest number wins.
std::vector<int> largest_component(const aut_table& aut, std::size_t width);

// Transition rows of the `kept` states (ascending old numbers), renumbered 0 … m−1; a
// target outside `kept`, an undefined one and a missing entry all become state 0.
aut_table restrict_transitions(const aut_table& aut, const std::vector<int>& kept,
                               std::size_t width);

// Both tables restricted to the largest component: transitions as above, probability
// rows cut to `width` entries. Empty tables when either input has no rows.
struct restricted_tables {
    pit_table pit;
    aut_table aut;
    std::vector<int> kept;  // old number of each new state
};
restricted_tables restrict_tables(const pit_table& pit, const aut_table& aut);

// The restriction as a new automaton built by the constructor from tables, carrying the
// whole crossed row of each kept state when `xpit` is not empty; an empty automaton when
// either table has no rows.
std::unique_ptr<PFSA> restricted_automaton(const pit_table& pit, const aut_table& aut,
                                           const pit_table& xpit);

}  // namespace automaton_algebra
