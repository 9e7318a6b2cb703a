// Selection rules shared by the single-stream and multi-stream inferences.
#include "automata/candidate_selection.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "foundation/numeric.h"

namespace candidate_selection {

namespace {

constexpr std::uint32_t builtin_test_length = 10000;

// The probability vectors of the inference's own derivatives. A word the sweep never
// reached is computed here, through the inference's `getPhi`, so that it is compared
// with what the streams really hold rather than with an empty entry. Each word is
// normalised once for every candidate and run.
class own_distributions {
public:
    explicit own_distributions(morvane& m) : m_(m) {}

    const std::vector<double>& of(const word_t& v) {
        const auto found = cache_.find(v);
        if (found != cache_.end()) return found->second;
        m_.getPhi(v);
        return cache_.emplace(v, mk_stochastic(m_.Phi[v])).first->second;
    }

private:
    morvane& m_;
    std::map<word_t, std::vector<double>> cache_;
};

// Mean over `runs` samples of the generated data's derivative distance: the
// derivatives of Sync and its next EVALUATION_DEPTH successors (with every prefix) in
// the data, each compared with the inference's own by `vec_distance`, summed or
// averaged per run. Costs per run one sample and one scan of it, plus one extension
// per word.
double derivative_distance(morvane& m, PFSA& g, int runs, run_total combine,
                           own_distributions& own) {
    double total = 0.0;
    for (int r = 0; r < runs; ++r) {
        Symbolic_string_ data = g.gen_data(m.ANN_TEST_LEN_);
        if (data.seq.empty()) return no_evidence;
        word_t w = m.Sync;
        for (std::uint64_t j = 0; j <= m.EVALUATION_DEPTH; ++j) {
            data.gen_Phi(w);
            m.inc(w);
        }
        double run_sum = 0.0;
        for (const auto& [v, counts] : data.Phi)
            run_sum += vec_distance(mk_stochastic(counts), own.of(v));
        total +=
            combine == run_total::summed ? run_sum : run_sum / static_cast<double>(data.Phi.size());
    }
    return total / runs;
}

}  // namespace

std::uint32_t builtin_depth(std::uint32_t k) {
    std::uint32_t depth = 5;
    while (depth > 1 && std::pow(static_cast<double>(k), depth) > builtin_test_length) --depth;
    return depth;
}

void use_builtin_parameters(morvane& m, std::uint32_t k) {
    m.MIN_DEV_SYNC_SEARCH_ = 0.001;
    m.LOOP_COUNT_SYNC_SEARCH_ = 5;
    m.SYN_PREF_LENGTH_ = 4;
    m.EPS_MIN_ = 0.02;
    m.EPS_MAX_ = 0.2;
    m.EPS_STEP_ = 0.02;
    m.ANN_TEST_LEN_ = builtin_test_length;
    m.COL_PRINT = true;
    m.EVALUATION_DEPTH = builtin_depth(k);
    m.alphabet_size = k;
    m.no_model = false;
    m.ann_err = no_selection;
    m.mrg_eps = 0.0;
}

void copy_parameters(morvane& m, const gParam& params) {
    m.MIN_DEV_SYNC_SEARCH_ = params.MIN_DEV_SYNC_SEARCH_;
    m.LOOP_COUNT_SYNC_SEARCH_ = params.LOOP_COUNT_SYNC_SEARCH_;
    m.SYN_PREF_LENGTH_ = params.SYN_PREF_LENGTH_;
    m.EPS_MIN_ = params.EPS_MIN_;
    m.EPS_MAX_ = params.EPS_MAX_;
    m.EPS_STEP_ = params.EPS_STEP_;
    m.ANN_TEST_LEN_ = params.ANN_TEST_LEN_;
    m.COL_PRINT = params.COL_PRINT;
    m.EVALUATION_DEPTH = params.EVALUATION_DEPTH;
}

bool predicts_anything(const pit_table& P) {
    for (const auto& [state, row] : P)
        for (const double p : row)
            if (p > 0.0) return true;
    return false;
}

bool identity_table(const pit_table& P) {
    double h = 0.0;
    std::size_t r = 0;
    for (const auto& [state, row] : P) h += morvane_detail::entry(row, r++);
    return std::fabs(h - static_cast<double>(P.size())) < 1e-5;
}

PFSA generator(const morvane& m, std::size_t i) {
    PFSA g;
    g.pit = m.Pit[i];
    g.aut = m.Aut[i];
    std::size_t width = 0;
    for (const auto& [state, row] : g.pit) width = std::max(width, row.size());
    // Only letters at or above the inference's alphabet lack an entry; a −1 stays.
    for (auto& [state, row] : g.aut)
        for (std::uint32_t s = 0; s < width; ++s) row.emplace(symbol(s), 0);
    return g;
}

void select(morvane& m, std::size_t i, double score) {
    m.model = PFSA(m.Pit[i], m.Aut[i]);
    m.ann_err = score;
    m.mrg_eps = m.Eps[i];
}

double annihilation_depth_norm(const Symbolic_string_& stream, const Symbolic_string_& data,
                               std::uint32_t depth) {
    const Symbolic_string_ sum = stream + !data;
    if (sum.seq.empty()) return no_evidence;
    return sum.fresh_norm(depth);
}

void select_by_derivatives(morvane& m, const gParam& params, run_total combine) {
    if (m.no_model || m.Aut.empty()) return;
    // Without a run there is no evidence: 0 runs would score every candidate as not a
    // number, and a negative count would pass an empty total off as a perfect score.
    const int runs = params.NUM_EACH;
    if (runs < 1) return;
    std::size_t largest = 0;
    for (const aut_table& A : m.Aut) largest = std::max(largest, A.size());
    const int bound = std::min(params.MIN_STATE_SIZE, static_cast<int>(largest));
    own_distributions own(m);
    select_lowest(
        m,
        [&](std::size_t i) {
            return !identity_table(m.Pit[i]) && static_cast<int>(m.Aut[i].size()) >= bound;
        },
        [&](PFSA& g) { return derivative_distance(m, g, runs, combine, own); });
}

}  // namespace candidate_selection
