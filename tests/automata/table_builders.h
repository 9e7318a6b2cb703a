// Automaton tables written as rows of plain vectors, for the automata tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "automata/pfsa.h"

// Row r of `rows` becomes transition row r; entry s is the target on symbol s.
inline aut_table transitions(const std::vector<std::vector<int>>& rows) {
    aut_table aut;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto& row = aut[static_cast<int>(r)];
        for (std::size_t s = 0; s < rows[r].size(); ++s)
            row[symbol(static_cast<std::uint32_t>(s))] = rows[r][s];
    }
    return aut;
}

// Row r of `rows` becomes probability row r.
inline pit_table probabilities(const std::vector<std::vector<double>>& rows) {
    pit_table pit;
    for (std::size_t r = 0; r < rows.size(); ++r) pit[static_cast<int>(r)] = rows[r];
    return pit;
}
