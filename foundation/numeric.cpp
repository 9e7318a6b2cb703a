// Seeds, probability vectors, entropy, distances and the log-ratio product.
#include "foundation/numeric.h"

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/scc_util.h"

unsigned long random_seed() {
    timeval now{};
    gettimeofday(&now, nullptr);
    const std::uint32_t sum =
        static_cast<std::uint32_t>(now.tv_sec) + static_cast<std::uint32_t>(now.tv_usec);
    return sum;
}

long double physical_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return HUGE_VALL;
    return static_cast<long double>(pages) * page_size;
}

std::vector<double> mk_stochastic(const letter_counts& counts) {
    std::vector<double> p;
    if (counts.empty()) return p;
    // Letters are ordered, so the last one fixes the length.
    p.resize(static_cast<std::size_t>(counts.rbegin()->first.value) + 1, 0.0);
    float total = 0.0f;
    for (const auto& entry : counts) total += static_cast<float>(entry.second);
    if (total > 0.0f) {
        const float r = 1.0f / total;
        for (const auto& entry : counts) {
            p[entry.first.value] = static_cast<double>(static_cast<float>(entry.second) * r);
        }
    }
    return p;
}

void mk_stochastic(const Phi_table& phi, std::map<word_t, std::vector<double>>& out) {
    auto hint = out.begin();
    for (const auto& entry : phi) {
        hint = out.insert_or_assign(hint, entry.first, mk_stochastic(entry.second));
        ++hint;
    }
}

double dist_entropy(const std::vector<double>& p) {
    // Subtracting from +0 keeps a zero entropy positive zero.
    double h = 0.0;
    for (double x : p) {
        if (x > 0.0) h -= x * std::log2(x);
    }
    return h;
}

double vec_distance(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return 100.0;
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = std::fabs(a[i] - b[i]);
        if (d > largest) largest = d;
    }
    return largest;
}

double l2dev(const letter_counts& counts1, const letter_counts& counts2) {
    const std::vector<double> p = mk_stochastic(counts1);
    const std::vector<double> q = mk_stochastic(counts2);
    if (p.size() != q.size()) return -1.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) sum += (p[i] - q[i]) * (p[i] - q[i]);
    return sum;
}

bool zero(const letter_counts& counts) {
    return std::all_of(counts.begin(), counts.end(),
                       [](const letter_counts::value_type& e) { return e.second == 0; });
}

namespace SCC_INNER_PROD__ {

double mult(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) {
        SCC_UTIL__::_MESSAGE("ERROR: SIZE MISMATCH",
                             "double SCC_INNER_PROD__::mult(const std::vector<double>&, const "
                             "std::vector<double>&)");
        return 0.0;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < a.size(); ++i) {
        sum += std::log(a[i] / (a[i + 1] + 1e-15)) * std::log(b[i] / (b[i + 1] + 1e-15));
    }
    return sum;
}

}  // namespace SCC_INNER_PROD__
