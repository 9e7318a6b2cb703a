// Word tables shared by the streams and the inference classes: derivative counts
// (`Phi_table`) and the occurrence lists behind them (`Datapin_table`).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/symbol.h"

// A word is a vector of letters, ordered lexicographically (a proper prefix first).
using word_t = std::vector<symbol>;

// Letter counts: how often each letter follows a word.
using letter_counts = std::map<symbol, std::uint32_t>;

// Word -> (following letter -> count), overlapping occurrences included.
using Phi_table = std::map<word_t, letter_counts>;

// Word -> (following letter -> ascending start positions of those occurrences).
using Datapin_table = std::map<word_t, std::map<symbol, std::vector<std::uint32_t>>>;
