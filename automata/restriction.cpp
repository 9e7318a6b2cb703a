// Restriction to the largest strongly connected component, tempering and inversion of
// the probability rows.
#include "automata/restriction.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/strong_components.hpp>
#include <cmath>
#include <limits>
#include <utility>

#include "foundation/walk_rules.h"

namespace automaton_algebra {

namespace {

using transition_graph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::bidirectionalS, boost::no_property,
                          boost::property<boost::edge_weight_t, float>, boost::no_property,
                          boost::listS>;

// One vertex per row 0 … N−1; edges state by state, symbol by symbol, so the search
// follows them in that order. Targets outside 0 … N−1 give no edge.
transition_graph build_graph(const aut_table& aut, std::size_t width) {
    const int n = static_cast<int>(aut.size());
    transition_graph g(aut.size());
    for (const auto& [state, row] : aut) {
        if (state < 0 || state >= n) continue;
        for (const auto& [letter, target] : row) {
            if (letter.value >= width) break;
            if (target >= 0 && target < n)
                boost::add_edge(state, target, static_cast<float>(letter.value), g);
        }
    }
    return g;
}

}  // namespace

std::size_t row0_width(const aut_table& aut) {
    const auto row = aut.find(0);
    return row == aut.end() ? 0 : row->second.size();
}

const std::vector<double>& row_or_empty(const pit_table& pit, int state) {
    static const std::vector<double> empty;
    const auto row = pit.find(state);
    return row == pit.end() ? empty : row->second;
}

// Tarjan's search through Boost Graph: O(N + E) time and memory.
std::vector<int> largest_component(const aut_table& aut, std::size_t width) {
    if (aut.empty()) return {};
    const transition_graph g = build_graph(aut, width);
    std::vector<int> component(aut.size());
    const int count = boost::strong_components(
        g, boost::make_iterator_property_map(component.begin(),
                                             boost::get(boost::vertex_index, g)));
    std::vector<std::size_t> size(count, 0);
    for (int c : component) ++size[c];
    int best = 0;
    for (int c = 1; c < count; ++c)
        if (size[c] > size[best]) best = c;
    std::vector<int> kept;
    kept.reserve(size[best]);
    for (std::size_t v = 0; v < component.size(); ++v)
        if (component[v] == best) kept.push_back(static_cast<int>(v));
    return kept;
}

aut_table restrict_transitions(const aut_table& aut, const std::vector<int>& kept,
                               std::size_t width) {
    std::vector<int> renumbered(aut.size(), -1);
    for (std::size_t j = 0; j < kept.size(); ++j) renumbered[kept[j]] = static_cast<int>(j);
    const int n = static_cast<int>(aut.size());
    aut_table out;
    for (std::size_t j = 0; j < kept.size(); ++j) {
        std::map<symbol, int> row;
        const auto old_row = aut.find(kept[j]);
        for (std::uint32_t s = 0; s < width; ++s) {
            int target = -1;
            if (old_row != aut.end()) {
                const auto entry = old_row->second.find(symbol(s));
                if (entry != old_row->second.end()) target = entry->second;
            }
            const int next = (target >= 0 && target < n) ? renumbered[target] : -1;
            row.emplace_hint(row.end(), symbol(s), next < 0 ? 0 : next);
        }
        out.emplace_hint(out.end(), static_cast<int>(j), std::move(row));
    }
    return out;
}

restricted_tables restrict_tables(const pit_table& pit, const aut_table& aut) {
    restricted_tables out;
    if (pit.empty() || aut.empty()) return out;
    const std::size_t width = row0_width(aut);
    out.kept = largest_component(aut, width);
    out.aut = restrict_transitions(aut, out.kept, width);
    for (std::size_t j = 0; j < out.kept.size(); ++j) {
        const std::vector<double>& row = row_or_empty(pit, out.kept[j]);
        const std::size_t cut = row.size() < width ? row.size() : width;
        out.pit.emplace_hint(out.pit.end(), static_cast<int>(j),
                             std::vector<double>(row.begin(), row.begin() + cut));
    }
    return out;
}

std::unique_ptr<PFSA> restricted_automaton(const pit_table& pit, const aut_table& aut,
                                           const pit_table& xpit) {
    restricted_tables tables = restrict_tables(pit, aut);
    if (tables.aut.empty()) return std::make_unique<PFSA>();
    auto result = std::make_unique<PFSA>(std::move(tables.pit), std::move(tables.aut));
    if (!xpit.empty())
        for (std::size_t j = 0; j < tables.kept.size(); ++j)
            result->Xpit.emplace_hint(result->Xpit.end(), static_cast<int>(j),
                                      row_or_empty(xpit, tables.kept[j]));
    return result;
}

}  // namespace automaton_algebra

namespace {

using automaton_algebra::row0_width;

// Divides the row by its sum when that is positive and finite; false otherwise.
bool normalise(std::vector<double>& row) {
    double sum = 0.0;
    for (double v : row) sum += v;
    if (!(sum > 0.0) || !std::isfinite(sum)) return false;
    for (double& v : row) v /= sum;
    return true;
}

// Weights exp(l − max l) for the entries whose log weight is given (the others keep
// their value), then normalised. Mathematically the same rows as the plain weights, but
// free of the underflow to zero or overflow to infinity that large exponents cause.
void rescale_from_logs(std::vector<double>& row, const std::vector<double>& log_weight,
                       const std::vector<bool>& has_log) {
    double top = -std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < row.size(); ++k)
        if (has_log[k] && log_weight[k] > top) top = log_weight[k];
    if (!std::isfinite(top)) return;
    for (std::size_t k = 0; k < row.size(); ++k)
        if (has_log[k]) row[k] = std::exp(log_weight[k] - top);
    normalise(row);
}

// Positive entries to the power x, the others unchanged; normalised when the sum is
// positive.
void temper_row(std::vector<double>& row, double x) {
    std::vector<double> log_weight(row.size(), 0.0);
    std::vector<bool> positive(row.size(), false);
    bool any = false;
    for (std::size_t k = 0; k < row.size(); ++k) {
        const double v = row[k];
        if (!(v > 0.0)) continue;
        positive[k] = any = true;
        log_weight[k] = x * std::log(v);
        row[k] = std::pow(v, x);
    }
    if (!normalise(row) && any) rescale_from_logs(row, log_weight, positive);
}

// Whether the state has an explicit −1 transition on each letter of its row.
std::vector<bool> undefined_letters(const aut_table& aut, int state, std::size_t letters) {
    std::vector<bool> undefined(letters, false);
    const auto row = aut.find(state);
    if (row == aut.end()) return undefined;
    for (const auto& [letter, target] : row->second)
        if (letter.value < letters && target == -1) undefined[letter.value] = true;
    return undefined;
}

// Positive entries to 1/v, the others to 1, normalised. A letter whose transition is
// −1 cannot be emitted, so it keeps weight 0 unless no letter of the row has a
// transition at all.
void invert_row(std::vector<double>& row, std::vector<bool> blocked) {
    bool any_open = false;
    for (bool b : blocked) any_open = any_open || !b;
    if (!any_open) blocked.assign(row.size(), false);
    std::vector<double> log_weight(row.size(), 0.0);
    std::vector<bool> weighted(row.size(), false);
    for (std::size_t k = 0; k < row.size(); ++k) {
        if (blocked[k]) {
            row[k] = 0.0;
            continue;
        }
        const double v = row[k];
        weighted[k] = true;
        log_weight[k] = v > 0.0 ? -std::log(v) : 0.0;
        row[k] = v > 0.0 ? 1.0 / v : 1.0;
    }
    if (!normalise(row)) rescale_from_logs(row, log_weight, weighted);
}

// A new automaton with copies of `source`'s tables, each probability row reweighted by
// `reweight(state, row)`, a random start and a sample as long as `source`'s, drawn by
// the constructors' walk over the new tables.
template <typename Reweight>
PFSA* reweighted_copy(const PFSA& source, Reweight reweight) {
    pit_table rows = source.pit;
    for (auto& [state, row] : rows) reweight(state, row);
    const int start = random_start_state(rows.size());
    auto result = std::make_unique<PFSA>(std::move(rows), source.aut, start, source.data.size());
    result->Xpit = source.Xpit;
    return result.release();
}

}  // namespace

PFSA* PFSA::operator~() {
    if (aut.empty() || pit.empty()) return new PFSA();
    alphabet_size = static_cast<std::uint32_t>(row0_width(aut));
    return automaton_algebra::restricted_automaton(pit, aut, Xpit).release();
}

PFSA* PFSA::operator*(double exponent) {
    return reweighted_copy(*this, [exponent](int, std::vector<double>& row) {
        temper_row(row, exponent);
    });
}

PFSA* PFSA::operator!() {
    return reweighted_copy(*this, [this](int state, std::vector<double>& row) {
        invert_row(row, undefined_letters(aut, state, row.size()));
    });
}
