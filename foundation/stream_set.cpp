// Distances between symbol streams from repeated inversions, and their embedding.
//
// Every run forms its sum afresh (k − 1 thinnings inside the inversion, an agreement, a
// norm on the sum's own memos), so runs share only the streams, which they only read. The
// parallel loops write their values into flat buffers, one slot per task; the tables are
// filled from the buffers after the loops, so no map is changed while tasks run. With
// R = 0 every mean is 0/0, not a number: there is no run to average, and the embedding
// declines such a matrix instead of reading it as identical streams.
//
// Cost: the pair variants make n² × R runs, each of k − 1 thinnings, one agreement and one
// norm, then an O(n³) embedding; memory is about 64 bytes per cell of `distances` and 8
// per cell of the transient buffer and of the embedding's working matrix.
#include "foundation/stream_set.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr double kEmptySum = 10.0;

using streams = std::vector<Symbolic_string_>;

// Letter-histogram norm of left + !right; an empty sum counts 10.0.
struct histogram_run {
    double operator()(const Symbolic_string_& left, const Symbolic_string_& right) const {
        Symbolic_string_ sum = left + !right;
        if (sum.seq.empty()) return kEmptySum;
        sum.get_norm();
        return sum.norm;
    }
};

// Reflected norm at depth L of left + !right.
struct reflected_run {
    unsigned depth;
    double operator()(const Symbolic_string_& left, const Symbolic_string_& right) const {
        return (left + !right).fresh_reflected_norm(depth);
    }
};

// Reflected norm at depth L of !left + right: the sum takes the inverted stream's alphabet.
struct inverted_left_run {
    unsigned depth;
    double operator()(const Symbolic_string_& left, const Symbolic_string_& right) const {
        return (!left + right).fresh_reflected_norm(depth);
    }
};

template <typename Run>
double mean(const Run& run, const Symbolic_string_& x, const Symbolic_string_& y, unsigned R) {
    double sum = 0.0;
    for (unsigned r = 0; r < R; ++r) sum += run(x, y);
    return sum / R;
}

// cell(c) for c = 0 … count−1, one cell per task since cells differ widely in cost.
template <typename Cell>
std::vector<double> parallel_cells(std::size_t count, const Cell& cell) {
    std::vector<double> values(count);
    const auto n = static_cast<std::ptrdiff_t>(count);
#pragma omp parallel for schedule(dynamic, 1)
    for (std::ptrdiff_t c = 0; c < n; ++c) values[c] = cell(static_cast<std::size_t>(c));
    return values;
}

// D[row0 + r][col0 + c] = values[r × cols + c].
void fill(distance_table& D, const std::vector<double>& values, std::size_t row0, std::size_t col0,
          std::size_t cols) {
    if (cols == 0) return;
    for (std::size_t r = 0; r < values.size() / cols; ++r) {
        auto& row = D[static_cast<std::uint32_t>(row0 + r)];
        for (std::size_t c = 0; c < cols; ++c) {
            row.emplace_hint(row.end(), static_cast<std::uint32_t>(col0 + c), values[r * cols + c]);
        }
    }
}

// Every ordered pair (i, j), diagonal included, of S by `run`, in parallel.
template <typename Run>
void all_pairs(distance_table& D, const streams& S, unsigned R, const Run& run) {
    const std::size_t n = S.size();
    fill(D, parallel_cells(n * n, [&](std::size_t c) { return mean(run, S[c / n], S[c % n], R); }),
         0, 0, n);
}

}  // namespace

void Set_symbolic_string_::set_size(std::size_t n) {
    zero_threshold = 1e-6;
    num_streams = n;
}

// Symmetrises `distances` into a working matrix and embeds it; `distances` keeps the
// values as computed.
void Set_symbolic_string_::embed_distances() {
    embedding_detail::square_matrix W =
        embedding_detail::symmetrised(distances, static_cast<std::size_t>(num_streams));
    embedding_detail::embed(W, zero_threshold, coordinates, generator_lengths);
    num_axes = static_cast<std::uint32_t>(generator_lengths.size());
}

Set_symbolic_string_::Set_symbolic_string_(const streams& S) {
    set_size(S.size());
    const histogram_run run;
    for (std::size_t i = 0; i < S.size(); ++i) {
        auto& row = distances[static_cast<std::uint32_t>(i)];
        for (std::size_t j = 0; j < S.size(); ++j) {
            row.emplace_hint(row.end(), static_cast<std::uint32_t>(j), run(S[i], S[j]));
        }
    }
    embed_distances();
}

Set_symbolic_string_::Set_symbolic_string_(const streams& S, unsigned R) {
    set_size(S.size());
    all_pairs(distances, S, R, histogram_run{});
    embed_distances();
}

Set_symbolic_string_::Set_symbolic_string_(const streams& S, unsigned R, unsigned L) {
    set_size(S.size());
    all_pairs(distances, S, R, reflected_run{L});
    embed_distances();
}

Set_symbolic_string_::Set_symbolic_string_(const streams& S, unsigned R, unsigned L,
                                           bool self_only) {
    set_size(S.size());
    const reflected_run run{L};
    if (!self_only) {
        all_pairs(distances, S, R, run);
        embed_distances();
        return;
    }
    // Each thread sums a contiguous block of the repetitions; the partial sums are added.
    const auto repetitions = static_cast<std::ptrdiff_t>(R);
    for (const Symbolic_string_& s : S) {
        double total = 0.0;
#pragma omp parallel for schedule(static) reduction(+ : total)
        for (std::ptrdiff_t r = 0; r < repetitions; ++r) total += run(s, s);
        self_distances.push_back(total / R);
    }
}

// One entry per stream position, so that the last position's product has a place too.
Set_symbolic_string_::Set_symbolic_string_(const streams& S, unsigned R, unsigned L, bool windowed,
                                           int w) {
    if (!windowed) return;
    set_size(S.size());
    const std::size_t n = S.size();
    window_products.assign(n, 1.0);
    const auto width = static_cast<std::uint32_t>(w);  // a negative width is beyond every set
    if (width >= n) return;
    const reflected_run run{L};
    const auto last = static_cast<std::ptrdiff_t>(n);
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t g = width; g < last; ++g) {
        for (std::ptrdiff_t t = g - width; t < g; ++t) {
            window_products[g] *= mean(run, S[g], S[t], R);
        }
    }
}

// Bounds beyond the set are clamped to it, so every cell names two streams of S.
Set_symbolic_string_::Set_symbolic_string_(const streams& S, unsigned R, unsigned L, unsigned r0,
                                           unsigned r1, unsigned c0, unsigned c1) {
    set_size(S.size());
    const std::size_t row_end = std::min<std::size_t>(r1, S.size());
    const std::size_t col_end = std::min<std::size_t>(c1, S.size());
    if (r0 >= row_end || c0 >= col_end) return;
    const std::size_t cols = col_end - c0;
    const inverted_left_run run{L};
    fill(distances,
         parallel_cells(
             (row_end - r0) * cols,
             [&](std::size_t c) { return mean(run, S[r0 + c / cols], S[c0 + c % cols], R); }),
         r0, c0, cols);
}

Set_symbolic_string_::Set_symbolic_string_(const streams& A, const streams& B, unsigned R,
                                           unsigned L) {
    set_size(A.size());
    const std::size_t cols = B.size();
    const reflected_run run{L};
    fill(distances,
         parallel_cells(A.size() * cols,
                        [&](std::size_t c) { return mean(run, A[c / cols], B[c % cols], R); }),
         0, 0, cols);
}

void Set_symbolic_string_::get_generator(const distance_table* M, item_pair* pair,
                                         double* x) const {
    const embedding_detail::farthest f = embedding_detail::farthest_pair(
        embedding_detail::from_table(*M, static_cast<std::size_t>(num_streams)));
    *pair = f.pair;
    *x = f.x;
}

bool Set_symbolic_string_::check_for_zero(distance_table* M, double* x) {
    embedding_detail::square_matrix m =
        embedding_detail::from_table(*M, static_cast<std::size_t>(num_streams));
    if (!embedding_detail::step(m, zero_threshold, coordinates, x, false)) return false;
    embedding_detail::to_table(m, *M);
    return true;
}

distance_table Set_symbolic_string_::embedding_coordinates(unsigned m) const {
    const std::uint32_t axes = std::min<std::uint32_t>(m, num_axes);
    distance_table out;
    if (axes == 0) return out;
    for (std::uint64_t i = 0; i < num_streams; ++i) {
        auto& row = out[static_cast<std::uint32_t>(i)];
        for (std::uint32_t r = 0; r < axes; ++r) {
            double v = 0.0;
            const auto axis = coordinates.find(r);
            if (axis != coordinates.end()) {
                const auto cell = axis->second.find(static_cast<std::uint32_t>(i));
                if (cell != axis->second.end()) v = cell->second;
            }
            row.emplace_hint(row.end(), r, v);
        }
    }
    return out;
}
