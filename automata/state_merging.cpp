// Merging the first pair of states with close probability rows.
#include "automata/state_merging.h"

#include <optional>
#include <utility>

#include "automata/restriction.h"
#include "foundation/numeric.h"

namespace {

using automaton_algebra::row_or_empty;
using state_pair = std::pair<int, int>;

// The lexicographically first pair i < j of rows 0 … N−1 closer than `eps`.
// O(N² · K) for N states of K letters.
std::optional<state_pair> first_close_pair(const pit_table& pit, const aut_table& aut,
                                           double eps) {
    const int n = static_cast<int>(aut.size());
    if (n <= 1 || !(eps > 0.0)) return std::nullopt;
    std::vector<const std::vector<double>*> rows(n);
    for (int state = 0; state < n; ++state) rows[state] = &row_or_empty(pit, state);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (vec_distance(*rows[i], *rows[j]) < eps) return state_pair(i, j);
    return std::nullopt;
}

// Every transition into i or j on a letter below `width` now leads to i; state j keeps
// its rows but is no longer reached.
void redirect(aut_table& aut, state_pair merged, std::size_t width) {
    const int n = static_cast<int>(aut.size());
    for (auto& [state, row] : aut) {
        if (state < 0 || state >= n) continue;
        for (auto& [letter, target] : row) {
            if (letter.value >= width) break;
            if (target == merged.first || target == merged.second) target = merged.first;
        }
    }
}

// Redirects, then keeps the largest strongly connected component of the result.
void merge(pit_table& pit, aut_table& aut, state_pair merged) {
    redirect(aut, merged, automaton_algebra::row0_width(aut));
    automaton_algebra::restricted_tables restricted = automaton_algebra::restrict_tables(pit, aut);
    pit = std::move(restricted.pit);
    aut = std::move(restricted.aut);
}

}  // namespace

namespace automaton_algebra {

bool merge_closest_pair(pit_table& pit, aut_table& aut, double eps) {
    const auto merged = first_close_pair(pit, aut, eps);
    if (!merged) return false;
    merge(pit, aut, *merged);
    return true;
}

}  // namespace automaton_algebra

namespace SCC_UTIL__ {

bool merge_states(PFSA& m, double eps) {
    // The search reads m's own tables, so a call that finds nothing copies nothing.
    const auto merged = first_close_pair(m.pit, m.aut, eps);
    if (!merged) return false;
    pit_table pit = m.pit;
    aut_table aut = m.aut;
    merge(pit, aut, *merged);
    if (pit.empty() || aut.empty())
        m = PFSA();
    else
        m = PFSA(std::move(pit), std::move(aut));
    return true;
}

}  // namespace SCC_UTIL__
