// Seeds, usable memory, probability vectors, entropy, distances and the log-ratio product.
#include "foundation/numeric.h"

#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>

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

namespace {

// Limits at or above 2^62 bytes stand for none: cgroup v1 writes its page-rounded 2^63 − 1.
constexpr long double kNoLimit = 4611686018427387904.0L;

// The byte count a limit file holds; infinite for "max", a missing file or other text.
long double limit_in_file(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text)) return HUGE_VALL;
    long double bytes = 0.0L;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return HUGE_VALL;
        bytes = bytes * 10.0L + (c - '0');
    }
    return bytes < kNoLimit ? bytes : HUGE_VALL;
}

// The least limit `file` sets in the cgroup `path` under `base` and in each of its
// ancestors, the hierarchy's root included: under a cgroup namespace the root is the
// container's own cgroup.
long double least_limit_along(const std::string& base, std::string path, const char* file) {
    long double least = HUGE_VALL;
    for (;;) {
        while (!path.empty() && path.back() == '/') path.pop_back();
        least = std::min(least, limit_in_file(base + path + "/" + file));
        if (path.empty()) return least;
        const std::size_t parent = path.rfind('/');
        path.erase(parent == std::string::npos ? 0 : parent);
    }
}

}  // namespace

long double cgroup_memory_limit(const std::string& self_cgroup, const std::string& root) {
    long double least = HUGE_VALL;
    std::istringstream lines(self_cgroup);
    // Each line is hierarchy-ID:controller-list:cgroup-path; the unified hierarchy (v2)
    // has the ID 0 and no controllers, a v1 hierarchy lists its controllers.
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (id == "0" && controllers.empty()) {
            least = std::min(least, least_limit_along(root, path, "memory.max"));
            continue;
        }
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');)
            if (name == "memory")
                least = std::min(
                    least, least_limit_along(root + "/memory", path, "memory.limit_in_bytes"));
    }
    return least;
}

long double usable_memory_bytes() {
    std::ifstream in("/proc/self/cgroup");
    std::ostringstream self_cgroup;
    self_cgroup << in.rdbuf();
    long double usable =
        std::min(physical_memory_bytes(), cgroup_memory_limit(self_cgroup.str(), "/sys/fs/cgroup"));
    rlimit address_space{};
    if (getrlimit(RLIMIT_AS, &address_space) == 0 && address_space.rlim_cur != RLIM_INFINITY)
        usable = std::min(usable, static_cast<long double>(address_space.rlim_cur));
    return usable;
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
