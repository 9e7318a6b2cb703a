// Table builders and seeded random automata shared by the tests of the automaton
// algebra (restriction, tempering, inversion, merging, products).
#pragma once

#include <cstddef>
#include <memory>
#include <random>
#include <vector>

#include "automata/pfsa.h"
#include "tests/automata/table_builders.h"

namespace algebra_test {

// Transition row r as a plain vector of targets, for whole-row comparisons.
inline std::vector<int> targets(const aut_table& aut, int state) {
    std::vector<int> row;
    for (const auto& entry : aut.at(state)) row.push_back(entry.second);
    return row;
}

// A complete automaton of `states` states over `letters` symbols with random targets
// and random normalised rows, reproducible from `seed`.
inline PFSA random_automaton(int states, int letters, unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> target(0, states - 1);
    std::uniform_real_distribution<double> weight(0.05, 1.0);
    std::vector<std::vector<int>> next(states, std::vector<int>(letters));
    std::vector<std::vector<double>> rows(states, std::vector<double>(letters));
    for (int i = 0; i < states; ++i) {
        double total = 0.0;
        for (int s = 0; s < letters; ++s) {
            next[i][s] = target(engine);
            total += rows[i][s] = weight(engine);
        }
        for (double& p : rows[i]) p /= total;
    }
    return PFSA(probabilities(rows), transitions(next));
}

// Sum of a probability row.
inline double row_sum(const std::vector<double>& row) {
    double total = 0.0;
    for (double v : row) total += v;
    return total;
}

}  // namespace algebra_test
