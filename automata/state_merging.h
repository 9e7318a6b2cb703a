// State merging: the first pair of states whose probability rows lie within a tolerance
// becomes one state, and the automaton is then cut to its largest strongly connected
// component. Part of the `SCC_UTIL__` utility scope.
#pragma once

#include "automata/pfsa.h"

namespace SCC_UTIL__ {

// Merges the first pair (i < j, lexicographic) whose rows are closer than `eps` by
// `vec_distance`, redirecting every transition into j to i, and replaces `m` by the
// restriction of the result (no crossed rows). False, `m` untouched, when none is.
bool merge_states(PFSA& m, double eps);

}  // namespace SCC_UTIL__

namespace automaton_algebra {

// `merge_states` on bare tables: no automaton is built, so repeated merging costs only
// the pair search and the restriction. False, tables untouched, when no pair qualifies.
bool merge_closest_pair(pit_table& pit, aut_table& aut, double eps);

}  // namespace automaton_algebra
