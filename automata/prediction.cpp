// Prediction with automata: the belief after a sequence, the rows of predicted symbol
// distributions that follow from it, and the visit shares of a walk along a sequence.
#include <algorithm>
#include <cmath>

#include "automata/derived_values.h"
#include "automata/pfsa.h"
#include "automata/restriction.h"
#include "foundation/walk_rules.h"

using namespace derived_values;

namespace {

using prediction = std::vector<std::vector<double>>;

constexpr double prediction_smoothing = 1e-6;
// The carried product is brought back to a peak near 1 by an exact power of two once
// its peak leaves 2^±256, so long sequences neither underflow nor overflow.
constexpr int rescale_limit = 256;
// Gamma entries up to this size keep every rescaled product finite.
constexpr double tame_entry = 18446744073709551616.0;  // 2^64

// Every Gamma entry finite and at most 2^64 in size: the carried rows then stay finite.
bool gamma_tame(const PFSA& m) {
    for (const auto& entry : m.Gamma)
        for (const auto& row : entry.second)
            for (double g : row)
                if (!(std::fabs(g) <= tame_entry)) return false;
    return true;
}

// Multiplies the listed rows of the n×n matrix by 2^−e, e the exponent of `peak`.
void rescale(std::vector<double>& M, std::size_t n, const std::vector<std::size_t>& rows,
             double peak) {
    const int e = std::ilogb(peak);
    for (std::size_t i : rows)
        for (std::size_t j = 0; j < n; ++j) M[i * n + j] = std::ldexp(M[i * n + j], -e);
}

// u = v × M with M = Gamma[x1] × Gamma[x2] × …, the symbols' matrices folded from the
// identity, each product cell summed in ascending order, then v applied once. Rows of
// M that v weighs with 0 are not carried when that adds exactly nothing (finite v,
// tame Gamma). The powers of two of the rescaling cancel in the unit mass taken later.
// Cost: L × (carried rows) × N, plus N² for v × M.
std::vector<double> carried_mass(const PFSA& m, const std::vector<symbol>& seq,
                                 const std::vector<double>& v) {
    const std::size_t n = v.size();
    const bool skip = all_finite(v.data(), n) && gamma_tame(m);
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < n; ++i)
        if (!skip || v[i] != 0.0) rows.push_back(i);
    std::vector<double> M(n * n, 0.0), next(n * n, 0.0);
    for (std::size_t i : rows) M[i * n + i] = 1.0;
    std::vector<char> finite(n, 1);
    std::vector<const matrix*> gamma;
    for (const auto& entry : m.Gamma) gamma.push_back(&entry.second);
    std::vector<padded_rows> padded(gamma.size());
    std::vector<char> done(gamma.size(), 0);
    for (const symbol& x : seq) {
        const std::size_t s = x.value;
        if (!done[s]) {
            padded[s] = pad_rows(*gamma[s]);
            done[s] = 1;
        }
        product_summary all;
        for (std::size_t i : rows) {
            times(&M[i * n], finite[i] != 0, *gamma[s], padded[s], &next[i * n]);
            const product_summary r = summarise(&next[i * n], n);
            finite[i] = r.finite;
            all.finite &= r.finite;
            all.peak = std::fmax(all.peak, r.peak);
        }
        M.swap(next);
        if (all.finite && all.peak > 0.0 &&
            (std::ilogb(all.peak) < -rescale_limit || std::ilogb(all.peak) > rescale_limit))
            rescale(M, n, rows, all.peak);
    }
    std::vector<double> u(n, 0.0);
    for (std::size_t i : rows)
        for (std::size_t j = 0; j < n; ++j) u[j] += v[i] * M[i * n + j];
    return u;
}

// The belief after `seq` from v. The carried mass is the probability of the sequence,
// which shrinks with every symbol; it is scaled to 1 before the smoothing is added, so
// the smoothing stays 1e-6 of the belief instead of swamping it after a few dozen
// symbols. An empty sequence keeps v as it is; a sequence impossible from v leaves
// only the smoothing (uniform).
std::vector<double> belief_after(const PFSA& m, const std::vector<symbol>& seq,
                                 const std::vector<double>& v) {
    std::vector<double> b = carried_mass(m, seq, v);
    if (!seq.empty()) {
        double mass = 0.0;
        for (double u : b) mass += u;
        if (mass > 0.0 && std::isfinite(mass))
            for (double& u : b) u = u / mass;
    }
    double total = 0.0;
    for (double& u : b) {
        u = prediction_smoothing + u;
        total += u;
    }
    for (double& u : b) u = u / total;
    return b;
}

// Entry k = Σ_l b[l]·table[l][k] for k < width, in ascending l; missing entries are 0.
std::vector<double> emitted(const std::vector<double>& b, const pit_table& table,
                            std::size_t width) {
    std::vector<double> row(width, 0.0);
    for (std::size_t l = 0; l < b.size(); ++l) {
        // One lookup per state rather than per entry.
        const std::vector<double>& r = automaton_algebra::row_or_empty(table, static_cast<int>(l));
        for (std::size_t k = 0; k < width; ++k) row[k] += b[l] * (k < r.size() ? r[k] : 0.0);
    }
    return row;
}

// Row 0 from the belief b, each later row after one more b = b × PI (no smoothing, no
// normalisation: mass on missing transitions is lost).
prediction rows_from(const PFSA& m, std::vector<double> b, const pit_table& table,
                     std::size_t width, unsigned int steps) {
    const unsigned int count = std::max(1u, steps);
    prediction out;
    out.reserve(count);
    out.push_back(emitted(b, table, width));
    if (count == 1) return out;
    const padded_rows pr = pad_rows(m.PI);
    std::vector<double> next(b.size());
    bool finite = all_finite(b.data(), b.size());
    for (unsigned int r = 1; r < count; ++r) {
        times(b.data(), finite, m.PI, pr, next.data());
        finite = all_finite(next.data(), next.size());
        b.swap(next);
        out.push_back(emitted(b, table, width));
    }
    return out;
}

// The common part of every prediction, once the start belief v fits.
prediction predict(PFSA& m, const std::vector<symbol>& seq, const std::vector<double>& v,
                   const pit_table& table, std::size_t width, unsigned int steps,
                   std::vector<double>* reached) {
    ensure_PI(m);
    ensure_Gamma(m);
    std::vector<double> b = belief_after(m, seq, v);
    if (reached != nullptr) *reached = b;
    return rows_from(m, std::move(b), table, width, steps);
}

// Whether a crossed prediction can start: Xpit holds the rows 0 … N−1 and every symbol
// of `seq` is below K. `width` is the length of Xpit's row 0.
bool crossed_fits(const PFSA& m, const std::vector<symbol>& seq, std::size_t& width) {
    const table_dims d = dims_of(m);
    if (!rows_are_states(m.Xpit, d.states) || !within_alphabet(seq, d.symbols)) return false;
    width = m.Xpit.begin()->second.size();
    return true;
}

std::vector<double> one_hot(std::size_t n, std::size_t state) {
    std::vector<double> v(n, 0.0);
    v[state] = 1.0;
    return v;
}

}  // namespace

prediction PFSA::run(std::vector<symbol> seq, unsigned int steps) {
    const table_dims d = dims_of(*this);
    if (d.states == 0 || !within_alphabet(seq, d.symbols)) return {};
    ensure_Stationary(*this, false);
    const std::vector<double> v = Stationary;
    return predict(*this, seq, v, pit, d.symbols, steps, nullptr);
}

prediction PFSA::runX(std::vector<symbol> seq, unsigned int steps) {
    std::size_t width = 0;
    if (!crossed_fits(*this, seq, width)) return {};
    ensure_Stationary(*this, false);
    const std::vector<double> v = Stationary;
    return predict(*this, seq, v, Xpit, width, steps, nullptr);
}

prediction PFSA::runX(std::vector<symbol> seq, unsigned int steps, std::string mode) {
    std::size_t width = 0;
    if (!crossed_fits(*this, seq, width)) return {};
    const std::size_t n = aut.size();
    std::vector<double> v;
    if (mode == "stationary") {
        ensure_Stationary(*this, true);
        v = Stationary;
    } else if (mode == "uniform") {
        v.assign(n, 1.0 / static_cast<double>(n));
    } else if (mode == "random") {
        v = one_hot(n, static_cast<std::size_t>(random_start_state(n)));
    } else {
        v = one_hot(n, 0);
    }
    return predict(*this, seq, v, Xpit, width, steps, nullptr);
}

prediction PFSA::runX(std::vector<symbol> seq, unsigned int steps, std::vector<double> initial,
                      std::vector<double>& reached) {
    std::size_t width = 0;
    if (!crossed_fits(*this, seq, width) || initial.size() != aut.size()) {
        reached.clear();
        return {};
    }
    return predict(*this, seq, initial, Xpit, width, steps, &reached);
}

prediction PFSA::runX(std::vector<symbol> seq, unsigned int steps, int state) {
    std::size_t width = 0;
    if (!crossed_fits(*this, seq, width) || state < 0 ||
        static_cast<std::size_t>(state) >= aut.size())
        return {};
    return predict(*this, seq, one_hot(aut.size(), static_cast<std::size_t>(state)), Xpit, width,
                   steps, nullptr);
}

std::vector<double> PFSA::run_graph(std::vector<symbol> seq) {
    const std::size_t n = aut.size();
    current_state = random_start_state(n);
    std::vector<double> counts(n, 0.0);
    // No symbol, no visit: the shares stay 0 rather than 0 / 0.
    if (seq.empty()) return counts;
    for (const symbol& x : seq) {
        if (current_state < 0 || static_cast<std::size_t>(current_state) >= n) break;
        counts[static_cast<std::size_t>(current_state)] += 1.0;
        // The walk cannot follow a missing transition; it ends there, in its state.
        const auto row = aut.find(current_state);
        if (row == aut.end()) break;
        const auto entry = row->second.find(x);
        if (entry == row->second.end() || entry->second < 0 ||
            static_cast<std::size_t>(entry->second) >= n)
            break;
        current_state = entry->second;
    }
    for (double& c : counts) c = c / static_cast<double>(seq.size());
    return counts;
}
