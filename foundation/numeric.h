// Numeric helpers shared by the whole system: generator seeds, the memory a run may use,
// letter counts to probability vectors, entropy, distances between probability vectors,
// the all-zero test and the log-ratio product of `SCC_INNER_PROD__`.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/word_tables.h"

// Seed of every random-number generator: seconds plus microseconds of the wall clock,
// modulo 2^32.
unsigned long random_seed();

// This machine's physical memory in bytes; infinite when the system does not tell.
long double physical_memory_bytes();

// The memory this process may use in bytes: the least of the physical memory, the limit of
// its memory cgroup and its address-space limit (ulimit -v); infinite when none is known.
// A batch job on a large node is held to its allocation, not to the node.
long double usable_memory_bytes();

// The memory limit in bytes that the cgroups named in `self_cgroup` (the contents of
// /proc/self/cgroup) have under `root` (where the hierarchies are mounted, /sys/fs/cgroup):
// the least memory.max of the unified hierarchy (v2) and memory/…/memory.limit_in_bytes
// (v1) along the cgroup's path up to the root, since a parent's limit binds its children.
// Infinite without a limit: no such file, "max", or a value of 2^62 or more (v1 writes
// about 2^63 for none).
long double cgroup_memory_limit(const std::string& self_cgroup, const std::string& root);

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
