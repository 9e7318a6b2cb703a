// Distances between symbol sequences from their likelihood profiles under a set of
// automata, by default four reference chains sized by the sequences' symbols.
#pragma once

#include <vector>

#include "automata/pfsa.h"
#include "foundation/printers.h"
#include "foundation/symbol.h"

// D[i][j]: mean over the automata of |L_m(i) − L_m(j)|, L_m the bits per symbol under
// automaton m (two sequences impossible under m agree there: 0). Without automata, the
// chains (c, c, "M"), (c, c·c, "M"), (c, c, "S") and (c, 2c, "T") over the c symbols
// that occur, each renumbered by its rank; only empty sequences give all zeros.
// Automata are scored in parallel, one per thread.
distance_table llk_distance(std::vector<std::vector<symbol>>& seqs, std::vector<PFSA> models);
