// Metric embedding by farthest-pair projection (`Sippl_embed`): the two most distant items
// span an axis, every item is projected onto it, the distances lose what the axis explains,
// and the next axis is sought until no distance is left. The steps are shared with the
// stream-set distances (`Set_symbolic_string_`) through `embedding_detail`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/printers.h"

// Two item numbers: the generating pair of an axis.
using item_pair = std::pair<std::uint32_t, std::uint32_t>;

class Sippl_embed {
public:
    std::vector<double> generator_lengths;  // per axis, the distance of its generating pair
    double zero_threshold = 1e-8;           // largest remaining distance at which it stops
    std::uint32_t num_axes = 0;             // the number of axes found
    distance_table coordinates;             // axis → item → coordinate

    // Embeds the symmetrised matrix `D` (n = its number of rows; cells it lacks read as
    // 0). `D` itself is only read.
    explicit Sippl_embed(const distance_table* D);

    // The most distant pair (a < b, first in row-major order among equals) of the items
    // 0 … rows(M)−1 and its distance; (0, 0) and 0 when no distance exceeds 0.
    void get_generator(const distance_table* M, item_pair* pair, double* x) const;
    // One step on M in place: true when it added an axis (x: its generating distance);
    // false when no distance exceeds `zero_threshold` or M holds a non-finite value.
    bool check_for_zero(distance_table* M, double* x);
    // The first min(m, num_axes) axes, axis-major; all of `coordinates` when m ≥ num_axes.
    distance_table embedding_coordinates(unsigned m) const;
};

// ---- implementation details below ----
namespace embedding_detail {

// A dense n × n working matrix, row-major: 8 bytes per cell.
class square_matrix {
public:
    explicit square_matrix(std::size_t n) : n_(n), cells_(n * n, 0.0) {}
    std::size_t size() const { return n_; }
    double& operator()(std::size_t i, std::size_t j) { return cells_[i * n_ + j]; }
    double operator()(std::size_t i, std::size_t j) const { return cells_[i * n_ + j]; }
    const double* row(std::size_t i) const { return cells_.data() + i * n_; }
    double* row(std::size_t i) { return cells_.data() + i * n_; }

private:
    std::size_t n_;
    std::vector<double> cells_;
};

// The farthest pair of a matrix and whether every cell it looked at was finite.
struct farthest {
    item_pair pair{0, 0};
    double x = 0.0;
    bool finite = true;
};

// M[i][j] for i, j < n, cells the table lacks read as 0 (nothing is inserted).
square_matrix from_table(const distance_table& M, std::size_t n);
// Writes every cell of `m` into `M`.
void to_table(const square_matrix& m, distance_table& M);
// W[i][j] = W[j][i] = (D[i][j] + D[j][i]) / 2 for i ≠ j, W[i][i] = 0; missing cells read as 0.
square_matrix symmetrised(const distance_table& D, std::size_t n);

// Largest M[a][b] over a < b, strictly larger than 0, ties to the first in row-major order;
// the same pair at every thread count. `finite` covers the cells with a < b.
farthest farthest_pair(const square_matrix& M);
// Whether every cell of M is a finite number.
bool all_finite(const square_matrix& M);

// One step: finds the farthest pair; if its distance exceeds `threshold`, appends the
// projection as the next row of `coordinates`, reduces M in place and returns true with x.
// Returns false, changing nothing, when M holds a non-finite value (after a message on
// standard error) or no distance exceeds `threshold`. `symmetric` (M symmetric with a
// zero diagonal, as the reduction keeps it) lets the pair search's scan stand for all cells.
bool step(square_matrix& M, double threshold, distance_table& coordinates, double* x,
          bool symmetric);
// The whole procedure on W: steps while they add an axis, at most n − 1 axes (n points span
// at most n − 1 dimensions; further axes could only come from distances no point set has).
void embed(square_matrix& W, double threshold, distance_table& coordinates,
           std::vector<double>& generator_lengths);

}  // namespace embedding_detail
