// PI, Gamma and the stationary distribution of an automaton, the likelihood of symbol
// sequences under it, and the likelihood distance between sequences.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "automata/derived_values.h"
#include "automata/likelihood_distance.h"
#include "automata/model_reader.h"
#include "automata/pfsa.h"

using namespace derived_values;

namespace {

constexpr unsigned int default_iterations = 10000;
constexpr double likelihood_smoothing = 1e-7;
// Multiply-adds of one product below which its region runs on one thread (about 30 µs).
constexpr double parallel_work = 32768.0;

// Calls `add(state, next, probability)` for every transition i --s--> j with s < K and
// j a state, states and symbols ascending; entries of other keys are not transitions.
template <typename Add>
void for_each_transition(const PFSA& m, Add add) {
    const table_dims d = dims_of(m);
    for (const auto& [state, row] : m.aut) {
        if (state < 0 || static_cast<std::size_t>(state) >= d.states) continue;
        for (const auto& [s, next] : row) {
            if (s.value >= d.symbols) break;
            if (next < 0 || static_cast<std::size_t>(next) >= d.states) continue;
            add(static_cast<std::size_t>(state), s.value, static_cast<std::size_t>(next),
                table_entry(m.pit, state, s.value));
        }
    }
}

// Rows of the powers carried side by side, one per lane of a block entry. The vector
// type computes lane by lane with the rounding of scalar code (no fused multiply-add),
// so each lane holds exactly what one row carried alone would.
constexpr std::size_t lanes = 16;
typedef double lane_block __attribute__((vector_size(lanes * sizeof(double))));
using block = std::vector<lane_block>;

// Whether every power PI^t, t ≤ iterations, stays finite: PI finite and non-negative
// with largest row sum g, and g^iterations far below the largest double. Then every
// carried row is finite and the padded product needs no check.
bool powers_stay_finite(const matrix& pi, unsigned int iterations) {
    double g = 0.0;
    for (const auto& row : pi) {
        double sum = 0.0;
        for (double p : row) {
            if (!(p >= 0.0 && std::isfinite(p))) return false;
            sum += p;
        }
        g = std::max(g, sum);
    }
    return g <= 1.0 || static_cast<double>(iterations) * std::log2(g) < 1000.0;
}

// out = X × PI for `lanes` rows side by side (X[k][b] is entry k of row b): the padded
// product of `times` in every lane at once, so each lane's cells get exactly the terms,
// in the order, that one row's product gives them.
void block_times(const lane_block* X, const padded_rows& pr, std::size_t n, lane_block* out) {
    const lane_block zero = {};
    std::fill(out, out + n, zero);
    const std::size_t w = pr.width;
    if (w == 0) return;
    for (std::size_t k = 0; k < n; ++k) {
        const lane_block x = X[k];
        for (std::size_t e = k * w; e < (k + 1) * w; ++e) out[pr.col[e]] += x * pr.value[e];
    }
}

// The rows first … first+lanes−1 (those below n) of the identity, side by side.
void identity_block(lane_block* X, std::size_t n, std::size_t first) {
    const lane_block zero = {};
    std::fill(X, X + n, zero);
    for (std::size_t b = 0; b < lanes && first + b < n; ++b) X[first + b][b] = 1.0;
}

// Row i of M = PI^t depends only on row i of PI^(t−1), so the rows are carried through
// the products a block of `lanes` rows at a time, in two blocks of n entries, and only
// their diagonal entries are summed. Cost: iterations × N² × (non-zeros per row of PI),
// `lanes` rows per vector operation.
std::vector<double> diagonal_serial(const matrix& pi, unsigned int iterations) {
    const std::size_t n = pi.size();
    const padded_rows pr = pad_rows(pi);
    std::vector<double> diag(n);
    block X(n), Y(n);
    for (std::size_t first = 0; first < n; first += lanes) {
        const std::size_t count = std::min(lanes, n - first);
        identity_block(X.data(), n, first);
        double a[lanes];
        std::fill(a, a + lanes, 1.0);
        for (unsigned int t = 0; t < iterations; ++t) {
            block_times(X.data(), pr, n, Y.data());
            X.swap(Y);
            for (std::size_t b = 0; b < count; ++b) a[b] += X[first + b][b];
        }
        for (std::size_t b = 0; b < count; ++b) diag[first + b] = a[b];
    }
    return diag;
}

// The same with the whole of M held between products: one parallel region per product,
// blocks of rows handed out one at a time; the diagonal sum runs serially after each
// region. A product smaller than `parallel_work` runs its region on one thread, since
// waking the threads 10^4 times costs more than the products (minutes for two states
// when the threads outnumber the free cores).
std::vector<double> diagonal_parallel(const matrix& pi, unsigned int iterations) {
    const std::size_t n = pi.size();
    const padded_rows pr = pad_rows(pi);
    const bool worth_threads =
        static_cast<double>(n) * static_cast<double>(n * pr.width) >= parallel_work;
    const std::size_t blocks = (n + lanes - 1) / lanes;
    block M(blocks * n), next(blocks * n);
    std::vector<double> diag(n, 1.0);
    for (std::size_t c = 0; c < blocks; ++c) identity_block(&M[c * n], n, c * lanes);
    const long count = static_cast<long>(blocks);
    for (unsigned int t = 0; t < iterations; ++t) {
#pragma omp parallel for schedule(dynamic, 1) if (worth_threads)
        for (long c = 0; c < count; ++c) {
            const std::size_t at = static_cast<std::size_t>(c) * n;
            block_times(&M[at], pr, n, &next[at]);
        }
        M.swap(next);
        for (std::size_t i = 0; i < n; ++i) diag[i] += M[(i / lanes) * n + i][i % lanes];
    }
    return diag;
}

// For tables whose powers may overflow or hold non-numbers: one row at a time, each
// product checked, so that a non-finite row takes the dense product (whose 0·inf
// terms the padded one would leave out). Parallel as above, one row per task.
std::vector<double> diagonal_checked(const matrix& pi, unsigned int iterations, bool parallel) {
    const std::size_t n = pi.size();
    const padded_rows pr = pad_rows(pi);
    const bool worth_threads =
        parallel && static_cast<double>(n) * static_cast<double>(n) >= parallel_work;
    std::vector<double> M(n * n, 0.0), next(n * n), diag(n, 1.0);
    std::vector<char> finite(n, 1);
    for (std::size_t i = 0; i < n; ++i) M[i * n + i] = 1.0;
    const long rows = static_cast<long>(n);
    for (unsigned int t = 0; t < iterations; ++t) {
#pragma omp parallel for schedule(dynamic, 1) if (worth_threads)
        for (long i = 0; i < rows; ++i) {
            const std::size_t r = static_cast<std::size_t>(i) * n;
            times(&M[r], finite[i] != 0, pi, pr, &next[r]);
            finite[i] = summarise(&next[r], n).finite;
        }
        M.swap(next);
        for (std::size_t i = 0; i < n; ++i) diag[i] += M[i * n + i];
    }
    return diag;
}

// Stationary from the diagonal of A = I + PI + … + PI^iterations: A / iterations, then
// normalised. With no iterations A is I, which normalises to the uniform distribution.
void build_stationary(PFSA& m, unsigned int iterations, bool parallel) {
    const std::size_t n = dims_of(m).states;
    m.Stationary.assign(n, 0.0);
    if (n == 0) return;
    ensure_PI(m);
    std::vector<double> diag = !powers_stay_finite(m.PI, iterations)
                                   ? diagonal_checked(m.PI, iterations, parallel)
                               : parallel ? diagonal_parallel(m.PI, iterations)
                                          : diagonal_serial(m.PI, iterations);
    if (iterations > 0)
        for (double& a : diag) a = a / static_cast<double>(iterations);
    double total = 0.0;
    for (double a : diag) total += a;
    for (std::size_t i = 0; i < n; ++i) m.Stationary[i] = diag[i] / total;
}

// What scoring a sequence reads, prepared once before any sequence is scored so that
// parallel scorers share only read-only data.
struct scoring_tables {
    std::size_t states = 0;
    std::size_t symbols = 0;
    std::vector<std::vector<double>> emission;  // emission[b][k] = pit[k][b]
    std::vector<const matrix*> gamma;           // Gamma[b]
    std::vector<padded_rows> rows;              // the non-zeros of Gamma[b]
    const std::vector<double>* stationary = nullptr;
};

scoring_tables prepare_scoring(PFSA& m) {
    scoring_tables t;
    const table_dims d = dims_of(m);
    t.states = d.states;
    t.symbols = d.symbols;
    t.emission.assign(d.symbols, std::vector<double>(d.states));
    for (std::size_t b = 0; b < d.symbols; ++b)
        for (std::size_t k = 0; k < d.states; ++k)
            t.emission[b][k] = table_entry(m.pit, static_cast<int>(k), b);
    ensure_Stationary(m, false);
    ensure_Gamma(m);
    for (const auto& entry : m.Gamma) {
        t.gamma.push_back(&entry.second);
        t.rows.push_back(pad_rows(entry.second));
    }
    t.stationary = &m.Stationary;
    return t;
}

// Bits per symbol: the belief starts at Stationary; per symbol x, log2 of x's
// probability under it, then the belief through Gamma[x] with 1e-7 added to every
// state, normalised. Cost: L × N (Gamma rows hold one non-zero at most).
double score(const scoring_tables& t, const std::vector<symbol>& seq) {
    if (seq.empty()) return 0.0;
    // A symbol the automaton has no column for has probability 0 in every state.
    if (!within_alphabet(seq, t.symbols)) return std::numeric_limits<double>::infinity();
    const std::size_t n = t.states;
    std::vector<double> beta(*t.stationary), next(n);
    bool finite = all_finite(beta.data(), n);
    double acc = 0.0;
    for (const symbol& x : seq) {
        const std::vector<double>& e = t.emission[x.value];
        double p = 0.0;
        for (std::size_t k = 0; k < n; ++k) p += e[k] * beta[k];
        acc += std::log2(p);
        times(beta.data(), finite, *t.gamma[x.value], t.rows[x.value], next.data());
        double total = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            next[j] = likelihood_smoothing + next[j];
            total += next[j];
        }
        finite = true;
        for (std::size_t j = 0; j < n; ++j) {
            beta[j] = next[j] / total;
            finite &= std::isfinite(beta[j]);
        }
    }
    return -acc / static_cast<double>(seq.size());
}

}  // namespace

void PFSA::gen_PI() {
    const std::size_t n = dims_of(*this).states;
    // Without rows the matrix of the earlier table must not stay behind.
    if (n == 0) {
        PI.clear();
        return;
    }
    PI.assign(n, std::vector<double>(n, 0.0));
    for_each_transition(
        *this, [this](std::size_t i, std::uint32_t, std::size_t j, double p) { PI[i][j] += p; });
}

void PFSA::gen_Gamma() {
    const table_dims d = dims_of(*this);
    // Matrices of symbols beyond the current alphabet, or of another state count, go.
    Gamma.clear();
    std::vector<matrix> g(d.symbols, matrix(d.states, std::vector<double>(d.states, 0.0)));
    for_each_transition(
        *this, [&g](std::size_t i, std::uint32_t s, std::size_t j, double p) { g[s][i][j] += p; });
    for (std::uint32_t s = 0; s < d.symbols; ++s)
        Gamma.emplace_hint(Gamma.end(), symbol(s), std::move(g[s]));
}

void PFSA::gen_Stationary() { build_stationary(*this, default_iterations, false); }

void PFSA::gen_Stationary(unsigned int iterations) { build_stationary(*this, iterations, true); }

double PFSA::log_likelihood(const std::vector<symbol>& seq) {
    if (seq.empty()) return 0.0;
    if (!within_alphabet(seq, dims_of(*this).symbols))
        return std::numeric_limits<double>::infinity();
    return score(prepare_scoring(*this), seq);
}

std::vector<double> PFSA::log_likelihood(const std::vector<std::vector<symbol>>& seqs) {
    std::vector<double> out(seqs.size());
    if (seqs.empty()) return out;
    const scoring_tables t = prepare_scoring(*this);
    const long n = static_cast<long>(seqs.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < n; ++i) out[i] = score(t, seqs[i]);
    return out;
}

namespace {

// The symbols that occur, ascending.
std::vector<std::uint32_t> symbols_present(const std::vector<std::vector<symbol>>& seqs) {
    std::set<std::uint32_t> present;
    for (const auto& seq : seqs)
        for (const symbol& x : seq) present.insert(x.value);
    return {present.begin(), present.end()};
}

// Each symbol replaced by its rank among `present`.
std::vector<std::vector<symbol>> ranked(const std::vector<std::vector<symbol>>& seqs,
                                        const std::vector<std::uint32_t>& present) {
    std::vector<std::vector<symbol>> out(seqs.size());
    for (std::size_t i = 0; i < seqs.size(); ++i) {
        out[i].reserve(seqs[i].size());
        for (const symbol& x : seqs[i]) {
            const auto at = std::lower_bound(present.begin(), present.end(), x.value);
            out[i].push_back(symbol(static_cast<std::uint32_t>(at - present.begin())));
        }
    }
    return out;
}

std::vector<PFSA> reference_chains(unsigned int c) {
    std::vector<PFSA> chains;
    chains.push_back(SCC_UTIL__::generate_mc(c, c, "M"));
    chains.push_back(SCC_UTIL__::generate_mc(c, c * c, "M"));
    chains.push_back(SCC_UTIL__::generate_mc(c, c, "S"));
    chains.push_back(SCC_UTIL__::generate_mc(c, 2 * c, "T"));
    return chains;
}

// |a − b|, with two equal values (two impossible sequences: +inf each) agreeing at 0.
double profile_gap(double a, double b) { return a == b ? 0.0 : std::fabs(a - b); }

distance_table profile_distances(const std::vector<std::vector<double>>& L, std::size_t count) {
    distance_table d;
    for (std::size_t i = 0; i < count; ++i) {
        d[i][i] = 0.0;
        for (std::size_t j = 0; j < i; ++j) {
            double sum = 0.0;
            for (const auto& row : L) sum += profile_gap(row[i], row[j]);
            const double mean = sum / static_cast<double>(L.size());
            d[i][j] = mean;
            d[j][i] = mean;
        }
    }
    return d;
}

}  // namespace

distance_table llk_distance(std::vector<std::vector<symbol>>& seqs, std::vector<PFSA> models) {
    const std::vector<std::vector<symbol>>* scored = &seqs;
    std::vector<std::vector<symbol>> renumbered;
    if (models.empty()) {
        const std::vector<std::uint32_t> present = symbols_present(seqs);
        // No symbol at all: every sequence is empty and scores 0 under any automaton.
        if (present.empty())
            return profile_distances({std::vector<double>(seqs.size(), 0.0)}, seqs.size());
        const auto c = static_cast<unsigned int>(present.size());
        // The chains have c symbols; symbols that are not 0 … c−1 are read by rank.
        if (present.back() != c - 1) {
            renumbered = ranked(seqs, present);
            scored = &renumbered;
        }
        models = reference_chains(c);
    }
    std::vector<std::vector<double>> L(models.size());
    const long count = static_cast<long>(models.size());
#pragma omp parallel for schedule(static)
    for (long m = 0; m < count; ++m) L[m] = models[m].log_likelihood(*scored);
    return profile_distances(L, seqs.size());
}
