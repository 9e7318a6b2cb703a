// Shape checks, on-demand building and the zero-skipping product of the derived values.
#include "automata/derived_values.h"

#include <algorithm>
#include <cmath>

namespace derived_values {

namespace {

// A matrix is square of size n only when it has n rows and every row has n entries; with n = 0
// only the empty matrix passes.
bool square(const matrix& a, std::size_t n) {
    if (a.size() != n) return false;
    for (const auto& row : a)
        if (row.size() != n) return false;
    return true;
}

}  // namespace

table_dims dims_of(const PFSA& m) {
    const auto row0 = m.aut.find(0);
    // K comes from row 0 alone, so tables without a row 0 report 0 symbols; a table with only rows
    // 1 and 2 gives {2, 0}.
    return {m.aut.size(), row0 == m.aut.end() ? 0 : row0->second.size()};
}

double table_entry(const pit_table& table, int state, std::size_t s) {
    const auto row = table.find(state);
    if (row == table.end() || s >= row->second.size()) return 0.0;
    return row->second[s];
}

bool within_alphabet(const std::vector<symbol>& seq, std::size_t symbols) {
    for (const symbol& x : seq)
        if (x.value >= symbols) return false;
    return true;
}

bool rows_are_states(const pit_table& table, std::size_t states) {
    // Keys are distinct and ordered, so first 0 and last states−1 mean exactly 0 … states−1.
    return states > 0 && table.size() == states && table.begin()->first == 0 &&
           static_cast<std::size_t>(table.rbegin()->first) == states - 1;
}

bool PI_fits(const PFSA& m) { return square(m.PI, dims_of(m).states); }

bool Gamma_fits(const PFSA& m) {
    const table_dims d = dims_of(m);
    if (m.Gamma.size() != d.symbols) return false;
    // With K = 0 only an empty Gamma gets here, and returning now keeps d.symbols − 1 from
    // wrapping below zero.
    if (d.symbols == 0) return true;
    if (m.Gamma.begin()->first.value != 0 || m.Gamma.rbegin()->first.value != d.symbols - 1)
        return false;
    for (const auto& entry : m.Gamma)
        if (!square(entry.second, d.states)) return false;
    return true;
}

bool Stationary_fits(const PFSA& m) { return m.Stationary.size() == dims_of(m).states; }

void ensure_PI(PFSA& m) {
    if (!PI_fits(m)) m.gen_PI();
}

void ensure_Gamma(PFSA& m) {
    if (!Gamma_fits(m)) m.gen_Gamma();
}

void ensure_Stationary(PFSA& m, bool parallel) {
    // Both must fit to skip the build, so a Stationary of the right length is still rebuilt when
    // PI is stale.
    if (Stationary_fits(m) && PI_fits(m)) return;
    if (parallel)
        m.gen_Stationary(10000);
    else
        m.gen_Stationary();
}

padded_rows pad_rows(const matrix& a) {
    const std::size_t n = a.size();
    padded_rows p;
    for (const auto& row : a) {
        std::size_t count = 0;
        // Only the first n columns are looked at, and NaN compares unequal to 0, so it takes a
        // slot; width ends as the largest count over all rows.
        for (std::size_t j = 0; j < n && j < row.size(); ++j) count += row[j] != 0.0;  // NaN counts
        p.width = std::max(p.width, count);
    }
    // Unused slots keep column 0 and value 0.0, so each padded slot adds xk·0 to out[0].
    p.col.assign(n * p.width, 0);
    p.value.assign(n * p.width, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t e = k * p.width;
        // e starts at row k's block and stays inside it, since no row has more non-zeros than
        // width; row [0, 2, 0, 3] with width 3 fills col {1, 3, 0} and value {2, 3, 0}.
        for (std::size_t j = 0; j < n && j < a[k].size(); ++j)
            if (a[k][j] != 0.0) {
                p.col[e] = static_cast<std::uint32_t>(j);
                p.value[e++] = a[k][j];
            }
    }
    return p;
}

void times(const double* x, bool x_finite, const matrix& a, const padded_rows& ar, double* out) {
    const std::size_t n = a.size();
    // out must hold n entries; both paths add onto these zeros.
    std::fill(out, out + n, 0.0);
    if (!x_finite) {
        for (std::size_t j = 0; j < n; ++j) {
            double s = 0.0;
            for (std::size_t k = 0; k < n; ++k) s += x[k] * a[k][j];
            out[j] = s;
        }
        return;
    }
    const std::size_t w = ar.width;
    // Width 0 means the matrix has no non-zeros, so every column stays 0.
    if (w == 0) return;
    for (std::size_t k = 0; k < n; ++k) {
        const double xk = x[k];
        const std::uint32_t* col = &ar.col[k * w];
        const double* value = &ar.value[k * w];
        for (std::size_t e = 0; e < w; ++e) out[col[e]] += xk * value[e];
    }
}

product_summary summarise(const double* v, std::size_t n) {
    product_summary sum;
    for (std::size_t j = 0; j < n; ++j) {
        // NaN fails isfinite, and fmax skips a NaN argument, so peak is the largest of the other
        // magnitudes and stays 0 for n = 0.
        sum.finite &= std::isfinite(v[j]);
        sum.peak = std::fmax(sum.peak, std::fabs(v[j]));
    }
    return sum;
}

bool all_finite(const double* x, std::size_t n) {
    bool finite = true;
    for (std::size_t i = 0; i < n; ++i) finite &= std::isfinite(x[i]);
    return finite;
}

}  // namespace derived_values
