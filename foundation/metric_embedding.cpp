// Farthest-pair projection on a dense working matrix. Each axis costs two passes over the
// n × n cells (the pair search and the reduction), both parallel; n points need at most
// n − 1 axes, so a whole embedding costs O(n³) time and 8 bytes per cell of working memory.
#include "foundation/metric_embedding.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>

namespace embedding_detail {

namespace {

// Below this many items a pass costs less than starting the threads; the result is the
// same either way.
constexpr std::ptrdiff_t kParallelItems = 64;

// Keeps in `best` the larger distance, equal distances going to the pair first in
// row-major order; a distance of 0 or less never makes a pair.
void keep_better(farthest& best, const item_pair& pair, double x) {
    if (x > best.x || (x == best.x && x > 0.0 && pair < best.pair)) {
        best.pair = pair;
        best.x = x;
    }
}

bool is_finite(double v) { return std::fabs(v) <= DBL_MAX; }

// X_i = (M[a][i]² + M[a][b]² − M[i][b]²) / (2 M[a][b]): X_a = 0, X_b = M[a][b].
std::vector<double> projection(const square_matrix& M, const item_pair& pair) {
    const std::size_t n = M.size();
    const std::size_t a = pair.first;
    const std::size_t b = pair.second;
    const double ab = M(a, b);
    std::vector<double> X(n);
    for (std::size_t i = 0; i < n; ++i) {
        X[i] = (M(a, i) * M(a, i) + ab * ab - M(i, b) * M(i, b)) / (2 * ab);
    }
    return X;
}

// M[i][j] = √|M[i][j]² − (X_j − X_i)²|: every cell from its own value and X only, so rows
// go to threads without locks; the cells already exist.
void reduce(square_matrix& M, const std::vector<double>& X) {
    const auto n = static_cast<std::ptrdiff_t>(M.size());
#pragma omp parallel for schedule(dynamic, 8) if (n >= kParallelItems)
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        double* row = M.row(static_cast<std::size_t>(i));
        const double xi = X[static_cast<std::size_t>(i)];
        for (std::ptrdiff_t j = 0; j < n; ++j) {
            const double d = X[static_cast<std::size_t>(j)] - xi;
            row[j] = std::sqrt(std::fabs(row[j] * row[j] - d * d));
        }
    }
}

void append_row(distance_table& coordinates, const std::vector<double>& X) {
    auto& row = coordinates[static_cast<std::uint32_t>(coordinates.size())];
    for (std::size_t i = 0; i < X.size(); ++i) {
        row.emplace_hint(row.end(), static_cast<std::uint32_t>(i), X[i]);
    }
}

}  // namespace

square_matrix from_table(const distance_table& M, std::size_t n) {
    square_matrix m(n);
    for (const auto& row : M) {
        if (row.first >= n) break;
        for (const auto& cell : row.second) {
            if (cell.first >= n) break;
            m(row.first, cell.first) = cell.second;
        }
    }
    return m;
}

void to_table(const square_matrix& m, distance_table& M) {
    const std::size_t n = m.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto& row = M[static_cast<std::uint32_t>(i)];
        for (std::size_t j = 0; j < n; ++j) row[static_cast<std::uint32_t>(j)] = m(i, j);
    }
}

square_matrix symmetrised(const distance_table& D, std::size_t n) {
    const square_matrix d = from_table(D, n);
    square_matrix W(n);
    for (std::size_t j = 1; j < n; ++j) {
        for (std::size_t i = 0; i < j; ++i) W(i, j) = W(j, i) = (d(i, j) + d(j, i)) / 2;
    }
    return W;
}

// Each thread keeps its best pair over the rows it takes; the bests are combined by the
// same rule, so the outcome is the sequential one whatever the threads and the schedule.
farthest farthest_pair(const square_matrix& M) {
    const auto n = static_cast<std::ptrdiff_t>(M.size());
    farthest best;
#pragma omp parallel if (n >= kParallelItems)
    {
        farthest mine;
#pragma omp for schedule(dynamic, 8) nowait
        for (std::ptrdiff_t a = 0; a < n; ++a) {
            const double* row = M.row(static_cast<std::size_t>(a));
            bool finite = true;
            for (std::ptrdiff_t b = a + 1; b < n; ++b) {
                finite = finite && is_finite(row[b]);
                if (row[b] >= mine.x) {
                    keep_better(mine,
                                {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)},
                                row[b]);
                }
            }
            mine.finite = mine.finite && finite;
        }
#pragma omp critical(embedding_farthest_pair)
        {
            best.finite = best.finite && mine.finite;
            keep_better(best, mine.pair, mine.x);
        }
    }
    return best;
}

bool all_finite(const square_matrix& M) {
    const std::size_t n = M.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double* row = M.row(i);
        if (!std::all_of(row, row + n, is_finite)) return false;
    }
    return true;
}

bool step(square_matrix& M, double threshold, distance_table& coordinates, double* x,
          bool symmetric) {
    const farthest f = farthest_pair(M);
    if (!f.finite || (!symmetric && !all_finite(M))) {
        std::cerr << "embedding stopped: the distance matrix holds a value that is not a "
                     "finite number\n";
        return false;
    }
    if (threshold >= f.x) return false;
    const std::vector<double> X = projection(M, f.pair);
    append_row(coordinates, X);
    reduce(M, X);
    *x = f.x;
    return true;
}

void embed(square_matrix& W, double threshold, distance_table& coordinates,
           std::vector<double>& generator_lengths) {
    const std::size_t bound = W.size() > 0 ? W.size() - 1 : 0;
    double x = 0.0;
    while (generator_lengths.size() < bound && step(W, threshold, coordinates, &x, true)) {
        generator_lengths.push_back(x);
    }
}

}  // namespace embedding_detail

Sippl_embed::Sippl_embed(const distance_table* D) {
    if (D == nullptr) return;
    embedding_detail::square_matrix W = embedding_detail::symmetrised(*D, D->size());
    embedding_detail::embed(W, zero_threshold, coordinates, generator_lengths);
    num_axes = static_cast<std::uint32_t>(generator_lengths.size());
}

void Sippl_embed::get_generator(const distance_table* M, item_pair* pair, double* x) const {
    const embedding_detail::farthest f =
        embedding_detail::farthest_pair(embedding_detail::from_table(*M, M->size()));
    *pair = f.pair;
    *x = f.x;
}

bool Sippl_embed::check_for_zero(distance_table* M, double* x) {
    embedding_detail::square_matrix m = embedding_detail::from_table(*M, M->size());
    if (!embedding_detail::step(m, zero_threshold, coordinates, x, false)) return false;
    embedding_detail::to_table(m, *M);
    return true;
}

distance_table Sippl_embed::embedding_coordinates(unsigned m) const {
    if (m >= num_axes) return coordinates;
    distance_table out;
    if (m == 0) return out;
    const auto axis0 = coordinates.find(0);
    const std::size_t items = axis0 == coordinates.end() ? 0 : axis0->second.size();
    for (std::uint32_t r = 0; r < m; ++r) {
        const auto row = coordinates.find(r);
        auto& out_row = out[r];
        for (std::uint32_t j = 0; j < items; ++j) {
            double v = 0.0;
            if (row != coordinates.end()) {
                const auto cell = row->second.find(j);
                if (cell != row->second.end()) v = cell->second;
            }
            out_row.emplace_hint(out_row.end(), j, v);
        }
    }
    return out;
}
