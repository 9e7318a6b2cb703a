// The multi-stream inference: pooled derivatives and probability tables over several
// streams, and the three constructors with their selections.
#include "automata/morvane_multistream.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

#include "automata/candidate_selection.h"

namespace cs = candidate_selection;

namespace {

std::vector<symbol> joined(const std::vector<std::vector<symbol>>& streams) {
    std::size_t total = 0;
    for (const auto& s : streams) total += s.size();
    std::vector<symbol> out;
    out.reserve(total);
    for (const auto& s : streams) out.insert(out.end(), s.begin(), s.end());
    return out;
}

// (stream) + !(data) by the plain letter-histogram norm; an empty sum carries no evidence.
double annihilation_plain_norm(const Symbolic_string_& stream, const Symbolic_string_& data) {
    Symbolic_string_ sum = stream + !data;
    if (sum.seq.empty()) return cs::no_evidence;
    sum.get_norm();
    return sum.norm;
}

// Per-stream depth norms, each against a fresh inversion of the data, over the number
// of streams: streams whose sum is empty add nothing but still count in the divisor.
// With no sum at all there is no evidence.
double mean_annihilation_norm(const std::vector<Symbolic_string_>& streams,
                              const Symbolic_string_& data, std::uint32_t depth) {
    double total = 0.0;
    bool any = false;
    for (const Symbolic_string_& s : streams) {
        const double n = cs::annihilation_depth_norm(s, data, depth);
        if (std::isnan(n)) continue;
        total += n;
        any = true;
    }
    return any ? total / static_cast<double>(streams.size()) : cs::no_evidence;
}

bool has_states(std::size_t states) { return states >= 1; }

}  // namespace

void morvane_multistream::infer_candidates() {
    Sync = getSync();
    getAut();
    getPit();
}

morvane_multistream::morvane_multistream(const std::vector<std::vector<symbol>>& streams,
                                         std::uint32_t k)
    : seqs(streams) {
    cs::use_builtin_parameters(*this, k);
    // The scoring compares with the first stream; without one there is nothing to infer.
    if (seqs.empty()) {
        no_model = true;
        return;
    }
    infer_candidates();
    const Symbolic_string_ first(seqs.front());
    cs::select_lowest(
        *this, [this](std::size_t i) { return has_states(Aut[i].size()); },
        [&](PFSA& g) { return annihilation_plain_norm(first, g.gen_data(ANN_TEST_LEN_)); });
}

morvane_multistream::morvane_multistream(const std::vector<Symbolic_string_>& streams,
                                         gParam params) {
    std::cout << "multi-stream morvane.." << std::endl;
    cs::copy_parameters(*this, params);
    no_model = false;
    ann_err = cs::no_selection;
    mrg_eps = 0.0;
    alphabet_size = 0;
    seqs.reserve(streams.size());
    for (const Symbolic_string_& s : streams) {
        alphabet_size = std::max(alphabet_size, s.alphabet_size);
        seqs.push_back(s.seq);
    }
    infer_candidates();
    cs::select_by_derivatives(*this, params, cs::run_total::averaged);
}

morvane_multistream::morvane_multistream(const std::vector<std::vector<symbol>>& streams,
                                         gParam params)
    : seqs(streams) {
    cs::copy_parameters(*this, params);
    no_model = false;
    mrg_eps = 0.0;
    // Each stream with its own distinct symbols as alphabet, as it is scored.
    std::vector<Symbolic_string_> each;
    each.reserve(streams.size());
    alphabet_size = 0;
    for (const auto& s : streams) {
        each.emplace_back(s);
        alphabet_size = std::max(alphabet_size, each.back().alphabet_size);
    }
    infer_candidates();
    ann_err = cs::no_selection;
    if (no_model) return;
    const auto eligible = [this](std::size_t i) { return has_states(Aut[i].size()); };
    if (params.EXTREMELY_SHORT_) {
        const Symbolic_string_ all(joined(seqs));
        cs::select_lowest(*this, eligible, [&](PFSA& g) {
            return cs::annihilation_depth_norm(all, g.gen_data(ANN_TEST_LEN_), EVALUATION_DEPTH);
        });
    } else {
        cs::select_lowest(*this, eligible, [&](PFSA& g) {
            return mean_annihilation_norm(each, g.gen_data(ANN_TEST_LEN_), EVALUATION_DEPTH);
        });
    }
}

// Memoised like the base derivative: a word is extended from each stream's occurrence
// list of its prefix followed by its last symbol, so the cost is proportional to those
// occurrences; only the empty word scans the streams.
void morvane_multistream::getPhi(std::vector<symbol> w) {
    letter_counts& counts = Phi[w];
    if (!counts.empty()) return;
    if (w.empty()) {
        // Rebuilt rather than appended, so there is always one table per stream.
        Datapins.assign(seqs.size(), Datapin_table());
        for (std::size_t x = 0; x < seqs.size(); ++x) {
            auto& positions = Datapins[x][w];
            const std::vector<symbol>& s = seqs[x];
            for (std::size_t i = 0; i < s.size(); ++i) {
                ++counts[s[i]];
                positions[s[i]].push_back(static_cast<std::uint32_t>(i));
            }
        }
        return;
    }
    const symbol a = w.back();
    const std::vector<symbol> v(w.begin(), w.end() - 1);
    // Map nodes stay put while getPhi inserts, so the prefix entry is looked up once.
    const letter_counts& prefix = Phi[v];
    if (prefix.empty()) getPhi(v);
    const std::size_t len = w.size();
    const std::size_t streams = std::min(seqs.size(), Datapins.size());
    for (std::size_t x = 0; x < streams; ++x) {
        const std::vector<symbol>& s = seqs[x];
        Datapin_table& pins = Datapins[x];
        const auto prefix = pins.find(v);
        if (prefix == pins.end()) continue;
        const auto starts = prefix->second.find(a);
        if (starts == prefix->second.end() || starts->second.empty()) continue;
        auto& filed = pins[w];
        for (const std::uint32_t p : starts->second) {
            if (p + len >= s.size()) continue;
            const symbol c = s[p + len];
            ++counts[c];
            filed[c].push_back(p);
        }
    }
    for (const auto& key : prefix) counts.emplace(key.first, 0u);
}

// A walk through all streams in order, with the state carried over from the end of one
// into the next, is the walk of their concatenation: the base tables walk `seq`, so it
// holds the joined streams for the duration of the call.
void morvane_multistream::getPit() {
    if (no_model) return;
    seq = joined(seqs);
    morvane::getPit();
    std::vector<symbol>().swap(seq);
}
