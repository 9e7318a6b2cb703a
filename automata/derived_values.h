// Shape checks and on-demand building of an automaton's derived values (PI, Gamma,
// Stationary), and the vector-matrix product over their non-zero entries that the
// stationary distribution, the likelihood and the prediction share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "automata/pfsa.h"

namespace derived_values {

using matrix = std::vector<std::vector<double>>;

// N, the rows of `aut`, and K, the entries of its row 0, as the tables are now.
struct table_dims {
    std::size_t states = 0;
    std::size_t symbols = 0;
};
table_dims dims_of(const PFSA& m);

// table[state][s]; 0 where the table has no such row or entry.
double table_entry(const pit_table& table, int state, std::size_t s);

// True when every symbol of `seq` is below `symbols`.
bool within_alphabet(const std::vector<symbol>& seq, std::size_t symbols);

// True when `table` holds exactly the rows 0 … states−1.
bool rows_are_states(const pit_table& table, std::size_t states);

// Whether a derived value has the shape the current tables give it: PI N×N; Gamma the
// symbols 0 … K−1, each N×N; Stationary N entries.
bool PI_fits(const PFSA& m);
bool Gamma_fits(const PFSA& m);
bool Stationary_fits(const PFSA& m);

// Build a derived value when it does not fit the current tables, so that nothing reads
// the matrices of an earlier table. Stationary is rebuilt also when PI does not fit,
// since it then came from other tables; `parallel` picks the parallel 10000-product build.
void ensure_PI(PFSA& m);
void ensure_Gamma(PFSA& m);
void ensure_Stationary(PFSA& m, bool parallel);

// The non-zero entries of a square matrix row by row, each row padded with entries of
// value 0 to one common width, so that products run without branches. Entries that
// are not numbers count as non-zero.
struct padded_rows {
    std::size_t width = 0;           // entries per row
    std::vector<std::uint32_t> col;  // row k holds col[k·width …] and value[k·width …]
    std::vector<double> value;
};
padded_rows pad_rows(const matrix& a);

// out[j] = Σ_k x[k]·a[k][j] for every column j, each cell summed from 0.0 in ascending k.
// With a finite x only the non-zeros of `a` are added, row after row, which is exact:
// every term left out or padded in is x[k]·0 = ±0, and a sum that starts at +0 never
// becomes −0, so adding ±0 changes nothing. A non-finite x (0·inf is not 0) takes the
// dense loop. Cost: N · width (dense: N²).
void times(const double* x, bool x_finite, const matrix& a, const padded_rows& ar, double* out);

// What a product left: whether every entry is finite, and the largest absolute entry
// (meaningful when finite).
struct product_summary {
    bool finite = true;
    double peak = 0.0;
};
product_summary summarise(const double* v, std::size_t n);

// True when all n entries are finite.
bool all_finite(const double* x, std::size_t n);

}  // namespace derived_values
