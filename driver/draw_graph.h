// The free drawing of a pair of automaton tables as a plain probabilistic automaton;
// the `PFSA::drawGraph` forms are declared with `PFSA`.
#pragma once

#include <string>

#include "automata/pfsa.h"

// The tables' automaton (states = rows of `aut`, symbols = entries of its row 0) to
// stem + ".dot" with every defined transition labelled symbol(probability), styled by
// "dot.cfg", then rendered as `graph_type` unless "dot.cfg" names another type;
// failures are also named on standard error.
PFSA::draw_status drawGraph(aut_table aut, pit_table pit, std::string stem, std::string graph_type);
