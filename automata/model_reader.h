// Automata of the `SCC_UTIL__` scope made without inference: read back from a text
// model file, the one-state uniform model, and deterministic reference chains with
// fixed ramp probabilities.
#pragma once

#include <string>

#include "automata/pfsa.h"

namespace SCC_UTIL__ {

// The "#CONNX" rows as transitions and the "#PITILDE" rows as crossed rows (`Xpit`);
// the own rows are the "#PITILDE" rows, or for `type` "XPFSA" K entries of 1/K per
// transition row (K: entries of row 0). Blocks with different row counts give the
// empty automaton; tables without a row or entry to walk over are kept unwalked.
PFSA read_mc(std::string filename, std::string type);

// One state looping on each of `n` symbols, each with probability 1/n.
PFSA FWN(unsigned int n);

// A chain of `n` states over `k` symbols: next state (i·k + s) mod n for "M",
// (i + 1 + s) mod n for "T", (i + s) mod n for "S", none for another type; ramp
// probability rows. n ≤ 1 gives FWN(k).
PFSA generate_mc(unsigned int k, unsigned int n, std::string type);

}  // namespace SCC_UTIL__
