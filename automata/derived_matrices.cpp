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

// Row i of M = PI^t depends only on row i of PI^(t−1), so each row is carried through
// the products on its own, in two vectors of N, and only its diagonal entry is summed.
// Cost: iterations × N × (non-zeros of PI); every cell is the dense cell's sum.
std::vector<double> cesaro_diagonal_serial(const matrix& pi, unsigned int iterations) {
    const std::size_t n = pi.size();
    const sparse_columns pc = compress(pi);
    std::vector<double> diag(n), row(n), next(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::fill(row.begin(), row.end(), 0.0);
        row[i] = 1.0;
        bool finite = true;
        double a = 1.0;
        for (unsigned int t = 0; t < iterations; ++t) {
            finite = times(row.data(), finite, pi, pc, next.data()).finite;
            row.swap(next);
            a += row[i];
        }
        diag[i] = a;
    }
    return diag;
}

// The same with the whole of M held between products: one parallel region per product,
// rows handed out one at a time; the diagonal sum runs serially after each region. A
// product smaller than `parallel_work` runs its region on one thread, since waking the
// threads 10^4 times costs more than the products (minutes for two states when the
// threads outnumber the free cores).
std::vector<double> cesaro_diagonal_parallel(const matrix& pi, unsigned int iterations) {
    const std::size_t n = pi.size();
    const sparse_columns pc = compress(pi);
    const bool worth_threads =
        static_cast<double>(n) * static_cast<double>(pc.value.size()) >= parallel_work;
    std::vector<double> m(n * n, 0.0), next(n * n), diag(n, 1.0);
    std::vector<char> finite(n, 1);
    for (std::size_t i = 0; i < n; ++i) m[i * n + i] = 1.0;
    const long rows = static_cast<long>(n);
    for (unsigned int t = 0; t < iterations; ++t) {
#pragma omp parallel for schedule(dynamic, 1) if (worth_threads)
        for (long i = 0; i < rows; ++i) {
            const std::size_t r = static_cast<std::size_t>(i) * n;
            finite[i] = times(&m[r], finite[i] != 0, pi, pc, &next[r]).finite;
        }
        m.swap(next);
        for (std::size_t i = 0; i < n; ++i) diag[i] += m[i * n + i];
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
    std::vector<double> diag = parallel ? cesaro_diagonal_parallel(m.PI, iterations)
                                        : cesaro_diagonal_serial(m.PI, iterations);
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
    std::vector<sparse_columns> columns;        // the non-zeros of Gamma[b]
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
        t.columns.push_back(compress(entry.second));
    }
    t.stationary = &m.Stationary;
    return t;
}

// Bits per symbol: the belief starts at Stationary; per symbol x, log2 of x's
// probability under it, then the belief through Gamma[x] with 1e-7 added to every
// state, normalised. Cost: L × (N + non-zeros of Gamma[x]).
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
        times(beta.data(), finite, *t.gamma[x.value], t.columns[x.value], next.data());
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
