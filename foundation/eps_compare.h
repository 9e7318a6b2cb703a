// `eps_compare_`: the ordering of probability vectors within a tolerance that keys
// the maps of candidate building and entropy rates.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// Two vectors whose absolute differences, summed over the first vector's indices
// (entries the second lacks count as 0), total at most `eps` compare equal; others
// order lexicographically. Not symmetric for vectors of different lengths, and
// equality within the tolerance is not transitive.
struct eps_compare_ {
    double eps = 0.0;  // the tolerance

    // A zero tolerance, so that maps keyed with this ordering can be default-made.
    eps_compare_() = default;
    explicit eps_compare_(double eps_) : eps(eps_) {}

    // Whether `a` orders before `b`. Linear in |a|; no allocation.
    bool operator()(const std::vector<double>& a, const std::vector<double>& b) const {
        const std::size_t na = a.size();
        const std::size_t nb = b.size();
        double s = 0.0;
        for (std::size_t i = 0; i < na; ++i) s += std::fabs(i < nb ? a[i] - b[i] : a[i]);
        // A sum that is not a number is not greater than eps either: equal.
        if (!(s > eps)) return false;
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    }
};
