// Distance matrices between sets of symbol streams (`Set_symbolic_string_`): the distance
// from S_i to S_j is the norm of S_i + !S_j, averaged over repeated random inversions,
// for all pairs of a set (then embedded as points), a stream against itself, a window of
// preceding streams, a block of pairs, or two sets.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/metric_embedding.h"
#include "foundation/printers.h"
#include "foundation/symbolic_string.h"

class Set_symbolic_string_ {
public:
    std::uint32_t num_axes = 0;             // embedding axes found; 0 where nothing is embedded
    double zero_threshold = 1e-6;           // largest remaining distance at which embedding stops
    std::uint64_t num_streams = 0;          // n: streams of the (first) set
    distance_table distances;               // D[i][j] as computed, not symmetrised
    distance_table coordinates;             // axis → stream → coordinate
    std::vector<double> generator_lengths;  // per axis, the distance of its generating pair
    std::vector<double> self_distances;     // per stream, its distance to itself
    std::vector<double> window_products;    // per stream position, product of window distances

    // Every ordered pair, one run of the letter-histogram norm each (10.0 for an empty
    // sum), sequentially; then embedded.
    explicit Set_symbolic_string_(const std::vector<Symbolic_string_>& S);
    // Every ordered pair, mean of R runs of the letter-histogram norm; then embedded.
    Set_symbolic_string_(const std::vector<Symbolic_string_>& S, unsigned R);
    // Every ordered pair, mean of R runs of the reflected norm at depth L; then embedded.
    Set_symbolic_string_(const std::vector<Symbolic_string_>& S, unsigned R, unsigned L);
    // With self_only, each stream against itself into `self_distances` only; otherwise as
    // the form with R and L.
    Set_symbolic_string_(const std::vector<Symbolic_string_>& S, unsigned R, unsigned L,
                         bool self_only);
    // With windowed, position g's entry of `window_products` is the product of the
    // distances from S_g to S_(g−w) … S_(g−1); without, nothing is computed.
    Set_symbolic_string_(const std::vector<Symbolic_string_>& S, unsigned R, unsigned L,
                         bool windowed, int w);
    // The block of rows r0 … r1−1 and columns c0 … c1−1 (bounds clamped to the set), each
    // cell from !S_o + S_i (the inverted stream on the left); not embedded.
    Set_symbolic_string_(const std::vector<Symbolic_string_>& S, unsigned R, unsigned L,
                         unsigned r0, unsigned r1, unsigned c0, unsigned c1);
    // Every stream of A against every stream of B, from A_i + !B_j; not embedded.
    Set_symbolic_string_(const std::vector<Symbolic_string_>& A,
                         const std::vector<Symbolic_string_>& B, unsigned R, unsigned L);

    // The most distant pair of streams 0 … num_streams−1 in M and its distance (the rule
    // of `Sippl_embed::get_generator`).
    void get_generator(const distance_table* M, item_pair* pair, double* x) const;
    // One embedding step on the num_streams × num_streams matrix M in place (the rule of
    // `Sippl_embed::check_for_zero`, with this object's `zero_threshold`).
    bool check_for_zero(distance_table* M, double* x);
    // Item-major: stream i → axis r → coordinate, for the first min(m, num_axes) axes.
    distance_table embedding_coordinates(unsigned m) const;

private:
    void set_size(std::size_t n);
    void embed_distances();
};
