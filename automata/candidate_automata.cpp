// Candidate automata of an inference: the tolerance sweep that grows one transition
// table per tolerance, its split into strongly connected pieces, and the probability
// table of each candidate estimated by walking the stream through it.
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/strong_components.hpp>
#include <iostream>
#include <sstream>

#include "automata/gparam.h"
#include "automata/morvane.h"
#include "foundation/eps_compare.h"
#include "foundation/numeric.h"
#include "foundation/printers.h"
#include "foundation/tool_messages.h"

namespace morvane_detail {

transition_grid::transition_grid(const aut_table& A, std::uint32_t k)
    : states_(A.size()), k_(k), cells_(states_ * k, 0) {
    const long long n = static_cast<long long>(states_);
    for (const auto& [state, row] : A) {
        if (state < 0 || state >= n) continue;
        for (const auto& [letter, next] : row) {
            if (letter.value >= k) continue;
            // A target outside the table cannot be walked to; read it as state 0.
            const bool valid = next == -1 || (next >= 0 && next < n);
            cells_[static_cast<std::size_t>(state) * k + letter.value] = valid ? next : 0;
        }
    }
}

symbol_codes::symbol_codes(const std::vector<symbol>& stream) : code(stream.size()) {
    std::map<symbol, std::uint32_t> index;
    for (const symbol s : stream) index.emplace(s, 0u);
    for (auto& [letter, c] : index) {
        c = static_cast<std::uint32_t>(letters.size());
        letters.push_back(letter);
    }
    // Equal neighbours are common; reuse the last lookup.
    for (std::size_t i = 0; i < stream.size(); ++i)
        code[i] = (i > 0 && stream[i] == stream[i - 1]) ? code[i - 1] : index[stream[i]];
}

visit_counts::visit_counts(std::size_t states, std::size_t codes)
    : states_(states), codes_(codes), cells_(states * codes, 0), state_total_(states, 0) {}

letter_counts visit_counts::of(std::size_t state, const std::vector<symbol>& letters) const {
    letter_counts row;
    for (std::size_t c = 0; c < codes_; ++c) {
        const std::uint32_t n = cells_[state * codes_ + c];
        if (n != 0) row.emplace(letters[c], n);
    }
    return row;
}

namespace {

std::vector<double> probability_row(const visit_counts& counts, const std::vector<symbol>& letters,
                                    const transition_grid& grid, std::size_t state,
                                    std::uint32_t fill) {
    letter_counts row;
    if (counts.has_counts(state)) {
        row = counts.of(state, letters);
    } else {
        // Uniform over the defined transitions: the state was never counted.
        for (std::uint32_t m = 0; m < fill; ++m)
            row[symbol(m)] = grid.next(state, symbol(m)) != -1 ? 1u : 0u;
    }
    for (std::uint32_t m = 0; m < fill; ++m) row.emplace(symbol(m), 0u);
    return mk_stochastic(row);
}

}  // namespace

pit_table probability_table(const visit_counts& counts, const std::vector<symbol>& letters,
                            const transition_grid& grid, std::uint32_t fill) {
    pit_table table;
    for (std::size_t f = 0; f < grid.states(); ++f)
        table[static_cast<int>(f)] = probability_row(counts, letters, grid, f, fill);
    return table;
}

}  // namespace morvane_detail

namespace {

using morvane_detail::symbol_codes;
using morvane_detail::transition_grid;
using morvane_detail::visit_counts;

// Breadth-first growth of one transition table at tolerance `eps`: state 0 is the
// synchronising word; each (state, symbol) extension joins the state whose
// distribution the tolerance map finds, or founds a new state. One derivative and one
// map search (logarithmic in the states) per (state, symbol) pair.
aut_table grow(morvane& m, double eps) {
    aut_table table;
    std::map<std::vector<double>, int, eps_compare_> tolerance_map{eps_compare_(eps)};
    std::vector<std::vector<symbol>> representative;
    // Phi[Sync] as the table holds it now: the first growth may find it not yet computed.
    tolerance_map[mk_stochastic(m.Phi[m.Sync])] = 0;
    representative.push_back(m.Sync);
    for (std::size_t i = 0; i < representative.size(); ++i) {
        for (std::uint32_t s = 0; s < m.alphabet_size; ++s) {
            std::vector<symbol> w = representative[i];
            w.push_back(symbol(s));
            m.getPhi(w);
            const letter_counts& counts = m.Phi[w];
            int& cell = table[static_cast<int>(i)][symbol(s)];
            if (zero(counts)) {
                cell = -1;
                continue;
            }
            const std::vector<double> d = mk_stochastic(counts);
            const auto found = tolerance_map.find(d);
            if (found != tolerance_map.end()) {
                cell = found->second;
                continue;
            }
            const int n = static_cast<int>(representative.size());
            cell = n;
            tolerance_map[d] = n;
            representative.push_back(std::move(w));
        }
    }
    return table;
}

}  // namespace

void morvane::getAut() {
    if (!sweep_ends(EPS_MIN_, EPS_MAX_, EPS_STEP_)) {
        std::ostringstream text;
        text << "tolerance sweep refused: EPS_STEP_ " << EPS_STEP_
             << " does not advance the tolerance from EPS_MIN_ " << EPS_MIN_ << " to EPS_MAX_ "
             << EPS_MAX_ << "; no candidate automata";
        tool_messages::notice(text.str());
        if (Aut.empty()) no_model = true;
        return;
    }
    // Plain addition onto the running value: the defaults visit 0.001 … ≈0.049, 49 values.
    for (double eps = EPS_MIN_; EPS_MAX_ >= eps; eps += EPS_STEP_) {
        for (aut_table& piece : getComponent(grow(*this, eps))) {
            Eps.push_back(eps);
            Aut.push_back(std::move(piece));
        }
    }
    if (Aut.empty()) no_model = true;
}

// Tarjan's strongly connected components of the transition graph (linear in states
// times symbols). The library numbers components in the order its depth-first search,
// rooted at states in ascending order, completes them; the pieces follow that order.
std::vector<aut_table> morvane::getComponent(aut_table A) {
    using graph_t =
        boost::adjacency_list<boost::vecS, boost::vecS, boost::bidirectionalS, boost::no_property,
                              boost::property<boost::edge_weight_t, std::uint32_t>>;
    const std::size_t n = A.size();
    if (n == 0) return {};
    const std::uint32_t k = alphabet_size;
    auto target = [&](std::size_t state, std::uint32_t s) {
        const auto row = A.find(static_cast<int>(state));
        if (row == A.end()) return -1;
        const auto cell = row->second.find(symbol(s));
        if (cell == row->second.end()) return -1;
        return cell->second;
    };

    graph_t graph(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::uint32_t s = 0; s < k; ++s) {
            const int t = target(i, s);
            if (t < 0 || static_cast<std::size_t>(t) >= n) continue;
            boost::add_edge(i, static_cast<std::size_t>(t), s, graph);
        }
    }
    std::vector<int> component(n);
    const int count = boost::strong_components(
        graph, boost::make_iterator_property_map(component.begin(),
                                                 boost::get(boost::vertex_index, graph)));
    if (count == 1) return {A};

    std::vector<std::vector<std::size_t>> members(static_cast<std::size_t>(count));
    std::vector<int> local(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto& group = members[static_cast<std::size_t>(component[i])];
        local[i] = static_cast<int>(group.size());
        group.push_back(i);
    }
    std::vector<aut_table> pieces;
    bool skipped_single = false;
    for (int c = 0; c < count; ++c) {
        const auto& group = members[static_cast<std::size_t>(c)];
        if (group.size() < 2) {
            skipped_single = true;
            continue;
        }
        aut_table piece;
        for (const std::size_t i : group) {
            auto& row = piece[local[i]];
            for (std::uint32_t s = 0; s < k; ++s) {
                const int t = target(i, s);
                const bool inside = t >= 0 && static_cast<std::size_t>(t) < n &&
                                    component[static_cast<std::size_t>(t)] == c;
                row[symbol(s)] = inside ? local[static_cast<std::size_t>(t)] : 0;
            }
        }
        pieces.push_back(std::move(piece));
    }
    if (skipped_single) {
        aut_table single;
        auto& row = single[0];
        for (std::uint32_t s = 0; s < k; ++s) row[symbol(s)] = 0;
        pieces.push_back(std::move(single));
    }
    return pieces;
}

// Walks `seq` through each candidate from start states 0, 1, … in turn, counting the
// symbol read in the current state, until every state has a count: at most N walks of
// the stream per candidate, usually one.
void morvane::getPit() {
    if (no_model) return;
    const symbol_codes codes(seq);
    for (const aut_table& A : Aut) {
        const transition_grid grid(A, alphabet_size);
        const visit_counts counts = morvane_detail::count_walks(
            grid, codes.letters.size(), [&](std::size_t state, visit_counts& c) {
                for (std::size_t i = 0; i < seq.size(); ++i) {
                    const int next = grid.next(state, seq[i]);
                    if (next == -1) continue;
                    c.add(state, codes.code[i]);
                    state = static_cast<std::size_t>(next);
                }
            });
        if (!counts.every_state_counted())
            std::cout << aut_pit_mismatch_text << " # aut size = " << grid.states()
                      << " Tcount size " << counts.counted_states() << " sync " << Sync << " " << A
                      << std::endl;
        Pit.push_back(
            morvane_detail::probability_table(counts, codes.letters, grid, alphabet_size));
    }
}
