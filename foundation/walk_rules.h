// Rules that every random walk over an automaton shares: the random start state drawn
// from the platform generator, and the letter drawn from a probability row by one
// uniform. Used by the automaton's own walks, the stream product and the inference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "foundation/symbol.h"

// Reseeds the process-wide platform generator with the current time in whole seconds.
inline void reseed_platform_rng() { srandom(static_cast<unsigned>(std::time(nullptr))); }

// rand() mod (rows − 1) when rows > 1, else 0: the last row is never a random start.
inline int platform_start_state(std::size_t rows) {
    if (rows <= 1) return 0;
    return static_cast<int>(static_cast<unsigned long>(rand()) % (rows - 1));
}

// The random start rule: reseed from the clock, then draw as `platform_start_state`.
inline int random_start_state(std::size_t rows) {
    reseed_platform_rng();
    return platform_start_state(rows);
}

// The smallest i ≤ k − 2 whose running sum row[0] + … + row[i] reaches u, else k − 1;
// 0 when k ≤ 1. Entries the row lacks count as 0, so a short row never reads past its
// end, and the last letter's own entry is never read.
inline symbol draw_letter(const std::vector<double>& row, std::size_t k, double u) {
    if (k <= 1) return symbol(0);
    const std::size_t stored = row.size() < k - 1 ? row.size() : k - 1;
    double sum = 0.0;
    for (std::size_t i = 0; i < stored; ++i) {
        sum += row[i];
        if (sum >= u) return symbol(static_cast<std::uint32_t>(i));
    }
    // Missing entries add 0: the sum never grows past the stored part, and an empty row's
    // sum of 0 reaches only u = 0.
    if (stored == 0 && u <= 0.0) return symbol(0);
    return symbol(static_cast<std::uint32_t>(k - 1));
}
