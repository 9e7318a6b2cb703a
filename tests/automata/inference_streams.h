// Streams, tables and parameters shared by the tests of the single-stream and
// multi-stream inference: seeded generators of known processes and their tables.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "automata/gparam.h"
#include "automata/pfsa.h"
#include "tests/automata/table_builders.h"

namespace inference_test {

using word = std::vector<symbol>;

inline word letters(std::initializer_list<unsigned> values) {
    word out;
    for (const unsigned v : values) out.push_back(symbol(v));
    return out;
}

// 0 1 0 1 …
inline word alternating(std::size_t n) {
    word out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(symbol(i % 2));
    return out;
}

inline word constant(std::size_t n, unsigned letter) { return word(n, symbol(letter)); }

// Golden-mean process: after a 0 the next letter is 0 or 1 with probability 1/2 each;
// after a 1 it is always 0.
inline word golden_mean(std::size_t n, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::bernoulli_distribution one(0.5);
    word out;
    out.reserve(n);
    bool after_one = false;
    while (out.size() < n) {
        const bool emit_one = !after_one && one(generator);
        out.push_back(symbol(emit_one ? 1 : 0));
        after_one = emit_one;
    }
    return out;
}

// Letters drawn uniformly from 0 … k−1.
inline word uniform_letters(std::size_t n, std::uint32_t k, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<std::uint32_t> letter(0, k - 1);
    word out(n);
    for (symbol& s : out) s = symbol(letter(generator));
    return out;
}

// The golden-mean table grown from the synchronising word (1): state 0 follows a 1
// (always a 0 next), state 1 follows a 0; there is no 1 after a 1.
inline aut_table golden_mean_table() { return transitions({{1, -1}, {1, 0}}); }
inline const std::vector<std::vector<double>>& golden_mean_rows() {
    static const std::vector<std::vector<double>> rows = {{1.0, 0.0}, {0.5, 0.5}};
    return rows;
}

// The alternating table grown from (0): state 0 follows a 0, state 1 follows a 1.
inline aut_table alternating_table() { return transitions({{-1, 1}, {0, -1}}); }

// The tolerances a sweep visits: plain addition onto the running value.
inline std::vector<double> sweep(double min, double max, double step) {
    std::vector<double> out;
    for (double eps = min; max >= eps; eps += step) out.push_back(eps);
    return out;
}

// Parameters without a configuration file, with the tolerances of the built-in sweep.
inline gParam parameters(std::uint32_t depth = 5) {
    gParam p("no-such-config-file.cfg", depth);
    p.EPS_MIN_ = 0.02;
    p.EPS_MAX_ = 0.2;
    p.EPS_STEP_ = 0.02;
    return p;
}

// Largest |a − b| over the entries of two probability rows.
inline double row_gap(const std::vector<double>& a, const std::vector<double>& b) {
    double gap = a.size() == b.size() ? 0.0 : 1.0;
    for (std::size_t j = 0; j < a.size() && j < b.size(); ++j)
        gap = std::max(gap, a[j] > b[j] ? a[j] - b[j] : b[j] - a[j]);
    return gap;
}

}  // namespace inference_test
