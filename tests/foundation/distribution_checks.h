// Goodness-of-fit helpers for the random layers' tests: the two-sample
// Kolmogorov–Smirnov test and the upper critical value of a chi-square statistic.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace distribution_checks {

// The largest distance between the two samples' empirical distribution functions.
inline double ks_statistic(std::vector<double> a, std::vector<double> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::size_t i = 0;
    std::size_t j = 0;
    double d = 0.0;
    while (i < a.size() && j < b.size()) {
        const double x = std::min(a[i], b[j]);
        while (i < a.size() && a[i] <= x) ++i;  // ties advance both samples together
        while (j < b.size() && b[j] <= x) ++j;
        d = std::max(
            d, std::fabs(static_cast<double>(i) / a.size() - static_cast<double>(j) / b.size()));
    }
    return d;
}

// The asymptotic critical distance of the two-sample test at level alpha:
// sqrt(−ln(alpha / 2) / 2) · sqrt((n + m) / (n m)).
inline double ks_critical(double alpha, std::size_t n, std::size_t m) {
    const double c = std::sqrt(-std::log(alpha / 2.0) / 2.0);
    return c * std::sqrt(static_cast<double>(n + m) / (static_cast<double>(n) * m));
}

// The chi-square value exceeded with probability about 0.001 at `df` degrees of freedom
// (Wilson–Hilferty: the cube root of chi-square / df is nearly normal).
inline double chi_square_critical_001(double df) {
    const double z = 3.090;  // the standard normal's 0.999 quantile
    const double v = 2.0 / (9.0 * df);
    return df * std::pow(1.0 - v + z * std::sqrt(v), 3.0);
}

// Pearson's statistic of observed counts against expected ones; cells expecting
// nothing must observe nothing, and add nothing.
inline double chi_square(const std::vector<double>& observed, const std::vector<double>& expected) {
    double x = 0.0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        if (expected[i] <= 0.0) {
            if (observed[i] > 0.0) return HUGE_VAL;
            continue;
        }
        const double d = observed[i] - expected[i];
        x += d * d / expected[i];
    }
    return x;
}

}  // namespace distribution_checks
