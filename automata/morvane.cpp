// The inference base: successor order on words, memoised derivatives, the
// synchronising-word search, console colouring and the text printers.
#include "automata/morvane.h"

#include <cmath>
#include <cstdio>

#include "foundation/numeric.h"
#include "foundation/printers.h"

morvane::morvane() = default;
morvane::~morvane() = default;

std::vector<symbol>& morvane::inc(std::vector<symbol>& w) {
    if (w.empty()) {
        w.push_back(symbol(0));
        return w;
    }
    const symbol last = w.back();
    w.pop_back();
    // Unsigned on purpose: with k = 0 every letter counts as increasable.
    if (last.value < alphabet_size - 1u) {
        w.push_back(symbol(last.value + 1));
    } else {
        inc(w);
        w.push_back(symbol(0));
    }
    return w;
}

void morvane::getPhi(std::vector<symbol> w) { derive(w, seq, seq, seq.size()); }

// Derivative of a word from the occurrence list of its prefix followed by its last
// symbol: time proportional to those occurrences; only the empty word scans `drive`.
void morvane::derive(const std::vector<symbol>& w, const std::vector<symbol>& drive,
                     const std::vector<symbol>& counted, std::size_t len) {
    letter_counts& counts = Phi[w];
    if (!counts.empty()) return;
    if (w.empty()) {
        auto& positions = Datapin[w];
        for (std::size_t i = 0; i < len; ++i) {
            ++counts[counted[i]];
            positions[drive[i]].push_back(static_cast<std::uint32_t>(i));
        }
        return;
    }
    const symbol a = w.back();
    const std::vector<symbol> v(w.begin(), w.end() - 1);
    // Map nodes stay put while getPhi inserts, so the prefix entry is looked up once.
    const letter_counts& prefix = Phi[v];
    if (prefix.empty()) getPhi(v);
    const std::vector<std::uint32_t>& starts = Datapin[v][a];
    auto& filed = Datapin[w];
    const std::size_t word_len = w.size();
    for (const std::uint32_t p : starts) {
        const std::size_t next = p + word_len;
        if (next >= len) continue;
        ++counts[counted[next]];
        filed[drive[next]].push_back(p);
    }
    for (const auto& key : prefix) counts.emplace(key.first, 0u);
}

namespace {

// Summed absolute difference of p and q over the indices 0 … k−1.
double deviation(const std::vector<double>& p, const std::vector<double>& q, std::uint32_t k) {
    double dev = 0.0;
    for (std::uint32_t j = 0; j < k; ++j)
        dev += std::fabs(morvane_detail::entry(p, j) - morvane_detail::entry(q, j));
    return dev;
}

}  // namespace

// Tries at most SYN_PREF_LENGTH_ words in successor order; each try costs k derivative
// extensions. A short word with an unseen extension stops its sum early and marks the
// search, so that it ends on the successor of the last word tried.
std::vector<symbol> morvane::getSync() {
    Phi.clear();
    if (SYN_PREF_LENGTH_ == 0) return {};
    std::vector<symbol> x;
    bool flag = false;
    const std::uint32_t k = alphabet_size;
    for (std::uint32_t attempt = 0; attempt < SYN_PREF_LENGTH_; ++attempt) {
        getPhi(x);
        const std::vector<double> p = mk_stochastic(Phi[x]);
        double dev = 0.0;
        for (std::uint32_t s = 0; s < k; ++s) {
            std::vector<symbol> y;
            y.reserve(x.size() + 1);
            y.push_back(symbol(s));
            y.insert(y.end(), x.begin(), x.end());
            getPhi(y);
            const letter_counts& counts = Phi[y];
            std::vector<double> q;
            if (!zero(counts)) {
                q = mk_stochastic(counts);
            } else if (x.size() < 2) {
                flag = true;
                break;
            } else {
                q = p;
            }
            dev += deviation(p, q, k);
        }
        // k·k in double: in 32 bits it wraps from k = 65536 on. With k = 0 the quotient
        // is not a number and fails the test.
        const double kk = static_cast<double>(k) * k;
        if (dev / kk <= MIN_DEV_SYNC_SEARCH_) return x;
        inc(x);
    }
    return flag ? x : std::vector<symbol>{};
}

std::string morvane::_color(std::string text) {
    if (!COL_PRINT) return text;
    char on[32];
    char off[16];
    std::snprintf(on, sizeof on, "%c[%d;%d;%dm", 27, 0, 30, 47);
    std::snprintf(off, sizeof off, "%c[%dm", 27, 0);
    return on + text + off;
}

std::ostream& operator<<(std::ostream& out, const Phi_table& phi) {
    for (const auto& [word, counts] : phi) {
        out << word << ": ";
        for (const auto& [letter, count] : counts) out << static_cast<double>(count) << ' ';
        out << std::endl;
    }
    return out;
}

std::ostream& operator<<(std::ostream& out,
                         const std::map<std::vector<symbol>, std::vector<double>>& table) {
    for (const auto& [word, values] : table) {
        out << word << "-->";
        for (const double v : values) out << ' ' << v;
        out << std::endl;
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const morvane& inference) {
    const aut_table& aut = inference.model.aut;
    const pit_table& pit = inference.model.pit;
    if (aut.empty() || pit.empty()) return out;
    out << "%PITILDE: size(" << static_cast<double>(pit.size()) << ")" << std::endl;
    out << "#PITILDE" << std::endl;
    for (const auto& [state, row] : pit) {
        for (const double p : row) out << p << ' ';
        out << std::endl;
    }
    out << "%CONNX: size(" << static_cast<double>(aut.size()) << ")" << std::endl;
    out << "#CONNX" << std::endl;
    for (const auto& [state, row] : aut) {
        for (const auto& [letter, next] : row) out << next << ' ';
        out << std::endl;
    }
    return out;
}
