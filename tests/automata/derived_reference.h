// Seeded random automata and the derived values, likelihood and prediction written
// as plain dense loops, cell sums from 0.0 in ascending order, for bit-for-bit
// comparison with the library's zero-skipping versions.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "automata/pfsa.h"
#include "tests/automata/table_builders.h"
#include "tests/foundation/thread_count.h"

namespace derived_test {

using matrix = std::vector<std::vector<double>>;

inline std::vector<symbol> letters(std::initializer_list<std::uint32_t> values) {
    return std::vector<symbol>(values.begin(), values.end());
}

// An automaton from tables without a walk and without touching the platform generator.
inline PFSA unwalked(const std::vector<std::vector<double>>& pit,
                     const std::vector<std::vector<int>>& aut) {
    return PFSA(probabilities(pit), transitions(aut), 0, 0);
}

// `states` states over `symbols` symbols with random targets, a share `holes` of them −1,
// and random normalised rows; reproducible from `seed`.
inline PFSA random_automaton(int states, int symbols, unsigned seed, double holes = 0.0) {
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> target(0, states - 1);
    std::uniform_real_distribution<double> weight(0.05, 1.0), coin(0.0, 1.0);
    std::vector<std::vector<int>> next(states, std::vector<int>(symbols));
    std::vector<std::vector<double>> rows(states, std::vector<double>(symbols));
    for (int i = 0; i < states; ++i) {
        double total = 0.0;
        for (int s = 0; s < symbols; ++s) {
            next[i][s] = coin(engine) < holes ? -1 : target(engine);
            total += rows[i][s] = weight(engine);
        }
        for (double& p : rows[i]) p /= total;
    }
    return unwalked(rows, next);
}

// A random sequence of `length` symbols below `symbols`, reproducible from `seed`.
inline std::vector<symbol> random_sequence(std::size_t length, std::uint32_t symbols,
                                           unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_int_distribution<std::uint32_t> pick(0, symbols - 1);
    std::vector<symbol> seq(length);
    for (symbol& x : seq) x = symbol(pick(engine));
    return seq;
}

inline std::size_t states_of(const PFSA& m) { return m.aut.size(); }
inline std::size_t symbols_of(const PFSA& m) { return m.aut.at(0).size(); }

// Gamma[s] as stated, for complete well-formed tables.
inline matrix dense_gamma(const PFSA& m, std::uint32_t s) {
    const std::size_t n = states_of(m);
    matrix g(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        const int j = m.aut.at(static_cast<int>(i)).at(symbol(s));
        if (j != -1) g[i][j] += m.pit.at(static_cast<int>(i))[s];
    }
    return g;
}

inline matrix dense_pi(const PFSA& m) {
    const std::size_t n = states_of(m);
    matrix pi(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::uint32_t s = 0; s < symbols_of(m); ++s) {
            const int j = m.aut.at(static_cast<int>(i)).at(symbol(s));
            if (j != -1) pi[i][j] += m.pit.at(static_cast<int>(i))[s];
        }
    return pi;
}

inline matrix dense_product(const matrix& a, const matrix& b) {
    const std::size_t n = a.size();
    matrix c(n, std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            double s = 0.0;
            for (std::size_t k = 0; k < n; ++k) s += a[i][k] * b[k][j];
            c[i][j] = s;
        }
    return c;
}

inline matrix identity(std::size_t n) {
    matrix m(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) m[i][i] = 1.0;
    return m;
}

// The Cesàro rule with whole matrices: M = M × PI, A = A + M, A / iterations, diagonal
// normalised.
inline std::vector<double> dense_stationary(const matrix& pi, unsigned iterations) {
    const std::size_t n = pi.size();
    matrix m = identity(n), a = identity(n);
    for (unsigned t = 0; t < iterations; ++t) {
        m = dense_product(m, pi);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) a[i][j] = a[i][j] + m[i][j];
    }
    std::vector<double> st(n);
    for (std::size_t i = 0; i < n; ++i) st[i] = a[i][i] / static_cast<double>(iterations);
    double total = 0.0;
    for (double v : st) total += v;
    for (double& v : st) v = v / total;
    return st;
}

inline std::vector<double> dense_row_times(const std::vector<double>& x, const matrix& a) {
    std::vector<double> out(a.size());
    for (std::size_t j = 0; j < a.size(); ++j) {
        double s = 0.0;
        for (std::size_t k = 0; k < a.size(); ++k) s += x[k] * a[k][j];
        out[j] = s;
    }
    return out;
}

// Bits per symbol from the belief `stationary`, smoothing 1e-7 per state and step.
inline double dense_log_likelihood(const PFSA& m, const std::vector<double>& stationary,
                                   const std::vector<symbol>& seq) {
    if (seq.empty()) return 0.0;
    const std::size_t n = states_of(m);
    std::vector<double> beta = stationary;
    double acc = 0.0;
    for (const symbol& x : seq) {
        double p = 0.0;
        for (std::size_t k = 0; k < n; ++k) p += m.pit.at(static_cast<int>(k))[x.value] * beta[k];
        acc += std::log2(p);
        const matrix g = dense_gamma(m, x.value);
        std::vector<double> next(n);
        double total = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            double s = 0.0;
            for (std::size_t k = 0; k < n; ++k) s += g[k][j] * beta[k];
            next[j] = 1e-7 + s;
            total += next[j];
        }
        for (std::size_t j = 0; j < n; ++j) beta[j] = next[j] / total;
    }
    return -acc / static_cast<double>(seq.size());
}

// The belief after `seq` from v: the dense fold M = Γ[x1]·Γ[x2]⋯ from I, u = v·M, u
// scaled to unit mass (non-empty sequences), 1e-6 added, normalised.
inline std::vector<double> dense_belief(const PFSA& m, const std::vector<symbol>& seq,
                                        const std::vector<double>& v) {
    const std::size_t n = states_of(m);
    matrix fold = identity(n);
    for (const symbol& x : seq) fold = dense_product(fold, dense_gamma(m, x.value));
    std::vector<double> u = dense_row_times(v, fold);
    if (!seq.empty()) {
        double mass = 0.0;
        for (double w : u) mass += w;
        if (mass > 0.0)
            for (double& w : u) w = w / mass;
    }
    double total = 0.0;
    for (double& w : u) {
        w = 1e-6 + w;
        total += w;
    }
    for (double& w : u) w = w / total;
    return u;
}

// Prediction rows from the belief b over `table` rows of `width` entries.
inline std::vector<std::vector<double>> dense_rows(const PFSA& m, std::vector<double> b,
                                                   const pit_table& table, std::size_t width,
                                                   unsigned steps) {
    const matrix pi = dense_pi(m);
    std::vector<std::vector<double>> out;
    for (unsigned r = 0; r < (steps > 1 ? steps : 1); ++r) {
        if (r > 0) b = dense_row_times(b, pi);
        std::vector<double> row(width, 0.0);
        for (std::size_t l = 0; l < b.size(); ++l)
            for (std::size_t k = 0; k < width; ++k)
                row[k] += b[l] * table.at(static_cast<int>(l))[k];
        out.push_back(row);
    }
    return out;
}

}  // namespace derived_test
