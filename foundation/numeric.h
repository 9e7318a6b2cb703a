// Numeric helpers shared by the whole system: generator seeds, letter counts to
// probability vectors, entropy, distances between probability vectors, the all-zero
// test and the log-ratio product of `SCC_INNER_PROD__`.
#pragma once

#include <map>
#include <vector>

#include "foundation/word_tables.h"

// Seed of every random-number generator: seconds plus microseconds of the wall clock,
// modulo 2^32.
unsigned long random_seed();

// This machine's physical memory in bytes; infinite when the system does not tell.
long double physical_memory_bytes();

// Counts to a probability vector indexed by letter (length: largest letter + 1). The
// total, its reciprocal and the quotients are single precision, widened to double.
std::vector<double> mk_stochastic(const letter_counts& counts);

// `out[w]` := mk_stochastic of the counts of every word w of `phi`; other entries stay.
void mk_stochastic(const Phi_table& phi, std::map<word_t, std::vector<double>>& out);

// Shannon entropy in bits over the entries > 0.
double dist_entropy(const std::vector<double>& p);

// Largest absolute entry difference; 100.0 when the lengths differ.
double vec_distance(const std::vector<double>& a, const std::vector<double>& b);

// Squared Euclidean distance of the two count vectors' probability vectors; −1.0 when
// their lengths differ.
double l2dev(const letter_counts& counts1, const letter_counts& counts2);

// True when every count is 0 (also for no counts).
bool zero(const letter_counts& counts);

namespace SCC_INNER_PROD__ {
// Σ ln(a_i/(a_{i+1}+1e-15)) × ln(b_i/(b_{i+1}+1e-15)); stops the process through
// `SCC_UTIL__::_MESSAGE` when the lengths differ.
double mult(const std::vector<double>& a, const std::vector<double>& b);
}  // namespace SCC_INNER_PROD__
