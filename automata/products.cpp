// Two-operand operations of the automaton algebra: the independent and synchronous
// products, the projection through the stationary distribution, the combination with
// state merging, and the grid renumbering of states.
#include <memory>
#include <utility>
#include <vector>

#include "automata/pfsa.h"
#include "automata/restriction.h"
#include "automata/state_merging.h"
#include "foundation/walk_rules.h"

namespace {

using automaton_algebra::row0_width;
using automaton_algebra::row_or_empty;

// Tolerance of the state merging that ends the combination.
constexpr double combination_merge_eps = 0.0001;
// Iterations of the stationary distribution behind `operator>>`.
constexpr unsigned int projection_iterations = 10000;

// Transition targets as a dense grid of rows 0 … N−1 by letters 0 … width−1, read once so
// the product loops do no map lookups; −1 where the table lacks or undefines a target or
// names a state outside 0 … N−1.
struct dense_transitions {
    std::size_t states = 0;
    std::size_t width = 0;
    std::vector<int> next;

    explicit dense_transitions(const aut_table& aut)
        : states(aut.size()), width(row0_width(aut)), next(states * width, -1) {
        const int n = static_cast<int>(states);
        for (const auto& [state, row] : aut) {
            if (state < 0 || state >= n) continue;
            for (const auto& [letter, target] : row) {
                if (letter.value >= width) break;
                if (target >= 0 && target < n) next[state * width + letter.value] = target;
            }
        }
    }
    // Target on a letter this table has no column for reads as undefined.
    int operator()(std::size_t state, std::size_t letter) const {
        return letter < width ? next[state * width + letter] : -1;
    }
};

// The pair (a, b) of targets as a product state; undefined on either side leads to 0.
int pair_target(int a, int b, std::size_t b_states) {
    return (a < 0 || b < 0) ? 0 : a * static_cast<int>(b_states) + b;
}

// Entry k of a probability row; letters beyond its end have probability 0.
double entry(const std::vector<double>& row, std::size_t k) {
    return k < row.size() ? row[k] : 0.0;
}

// Transitions of the synchronous product: both components move on each of A's letters;
// a letter B has no column for is undefined in B. State i·N_B + j, A's state slowest.
aut_table synchronous_transitions(const dense_transitions& a, const dense_transitions& b) {
    aut_table product;
    for (std::size_t i = 0; i < a.states; ++i)
        for (std::size_t j = 0; j < b.states; ++j) {
            std::map<symbol, int> row;
            for (std::size_t s = 0; s < a.width; ++s)
                row.emplace_hint(row.end(), symbol(static_cast<std::uint32_t>(s)),
                                 pair_target(a(i, s), b(j, s), b.states));
            product.emplace_hint(product.end(), static_cast<int>(i * b.states + j),
                                 std::move(row));
        }
    return product;
}

// Row i·N_B + j is a copy of `rows`' row i (`by_first`) or row j (otherwise).
pit_table paired_rows(const pit_table& rows, std::size_t a_states, std::size_t b_states,
                      bool by_first) {
    pit_table product;
    for (std::size_t i = 0; i < a_states; ++i)
        for (std::size_t j = 0; j < b_states; ++j)
            product.emplace_hint(product.end(), static_cast<int>(i * b_states + j),
                                 row_or_empty(rows, static_cast<int>(by_first ? i : j)));
    return product;
}

// Divides the row by its sum when that is positive.
void normalise_if_positive(std::vector<double>& row) {
    double total = 0.0;
    for (double v : row) total += v;
    if (total > 0.0)
        for (double& v : row) v /= total;
}

// Row j, letter k: Σ_i π[i·N_B + j] · A.pit[i][k], normalised when the sum is positive.
pit_table projected_rows(const std::vector<double>& pi, const pit_table& a_pit,
                         std::size_t a_states, std::size_t b_states, std::size_t letters) {
    pit_table rows;
    for (std::size_t j = 0; j < b_states; ++j) {
        std::vector<double> r(letters, 0.0);
        for (std::size_t i = 0; i < a_states; ++i) {
            const std::size_t state = i * b_states + j;
            const double weight = state < pi.size() ? pi[state] : 0.0;
            const std::vector<double>& emitted = row_or_empty(a_pit, static_cast<int>(i));
            for (std::size_t k = 0; k < letters; ++k) r[k] += weight * entry(emitted, k);
        }
        normalise_if_positive(r);
        rows.emplace_hint(rows.end(), static_cast<int>(j), std::move(r));
    }
    return rows;
}

// First `width` entries of a row (all of it when shorter).
std::vector<double> cut(const std::vector<double>& row, std::size_t width) {
    return std::vector<double>(row.begin(), row.begin() + (row.size() < width ? row.size() : width));
}

// The joint predictions of A and B on the largest component of their synchronous
// product: each kept state stands for a pair (i, j), and its row is A's row i times B's
// row j, letter by letter, normalised. Pairing by the state's own (i, j) keeps the
// factors matched even where the restriction renumbered the states.
void joint_tables(const PFSA& a, const PFSA& b, pit_table& pit, aut_table& aut) {
    const dense_transitions ta(a.aut), tb(b.aut);
    const aut_table product = synchronous_transitions(ta, tb);
    const std::vector<int> kept = automaton_algebra::largest_component(product, ta.width);
    aut = automaton_algebra::restrict_transitions(product, kept, ta.width);
    pit.clear();
    for (std::size_t m = 0; m < kept.size(); ++m) {
        const int i = kept[m] / static_cast<int>(tb.states);
        const int j = kept[m] % static_cast<int>(tb.states);
        std::vector<double> row = cut(row_or_empty(a.pit, i), ta.width);
        const std::vector<double> other = cut(row_or_empty(b.pit, j), tb.width);
        for (std::size_t k = 0; k < row.size(); ++k) row[k] *= entry(other, k);
        normalise_if_positive(row);
        pit.emplace_hint(pit.end(), static_cast<int>(m), std::move(row));
    }
}

// Stationary distribution of the product over `iterations`, or the serial default
// when that leaves none. Zero iterations would average nothing but the identity term
// (every state alike), so they take the default instead.
const std::vector<double>& stationary(PFSA& product, unsigned int iterations) {
    if (iterations > 0) product.gen_Stationary(iterations);
    if (product.Stationary.empty()) product.gen_Stationary();
    return product.Stationary;
}

}  // namespace

PFSA* PFSA::operator|(PFSA& other) {
    if (other.pit.empty() && other.aut.empty()) return new PFSA(*this);
    const dense_transitions ta(aut), tb(other.aut);
    const bool uniform = other.pit.empty();
    auto product = std::make_unique<PFSA>();
    for (std::size_t i = 0; i < ta.states; ++i) {
        const std::vector<double>& a_row = row_or_empty(pit, static_cast<int>(i));
        for (std::size_t j = 0; j < tb.states; ++j) {
            const std::vector<double>& b_row = row_or_empty(other.pit, static_cast<int>(j));
            std::map<symbol, int> next;
            std::vector<double> p(ta.width * tb.width);
            for (std::size_t s = 0; s < ta.width; ++s)
                for (std::size_t t = 0; t < tb.width; ++t) {
                    const std::size_t letter = s * tb.width + t;
                    next.emplace_hint(next.end(), symbol(static_cast<std::uint32_t>(letter)),
                                      pair_target(ta(i, s), tb(j, t), tb.states));
                    p[letter] = entry(a_row, s) * (uniform ? 1.0 / tb.width : entry(b_row, t));
                }
            const int state = static_cast<int>(i * tb.states + j);
            product->aut.emplace_hint(product->aut.end(), state, std::move(next));
            product->pit.emplace_hint(product->pit.end(), state, std::move(p));
        }
    }
    const bool has_states = !product->aut.empty();
    product->num_states = static_cast<std::uint32_t>(product->aut.size());
    product->alphabet_size = has_states ? static_cast<std::uint32_t>(ta.width * tb.width) : 0;
    // The start is drawn over A's probability rows; a product without states starts at 0.
    const int start = random_start_state(pit.size());
    product->current_state = has_states ? start : 0;
    return product.release();
}

PFSA* PFSA::operator||(PFSA& other) {
    if (other.aut.empty()) return new PFSA(*this);
    // Without states of its own there is no product to restrict.
    if (aut.empty()) return new PFSA();
    const dense_transitions ta(aut), tb(other.aut);
    const aut_table transitions = synchronous_transitions(ta, tb);
    const pit_table rows = paired_rows(pit, ta.states, tb.states, true);
    const pit_table crossed = other.Xpit.empty()
                                  ? pit_table()
                                  : paired_rows(other.Xpit, ta.states, tb.states, false);
    return automaton_algebra::restricted_automaton(rows, transitions, crossed).release();
}

PFSA* PFSA::sync_proj(PFSA& other, unsigned int iterations) {
    // Without states on either side nothing is projected.
    if (other.aut.empty() || aut.empty()) return new PFSA();
    const dense_transitions ta(aut), tb(other.aut);
    // The product only carries the stationary distribution, so it starts at state 0 and
    // draws no sample.
    PFSA product(paired_rows(pit, ta.states, tb.states, true),
                 synchronous_transitions(ta, tb), 0, 0);
    const std::vector<double>& pi = stationary(product, iterations);
    auto result = std::make_unique<PFSA>(other);
    result->pit = projected_rows(pi, pit, ta.states, tb.states, tb.width);
    return result.release();
}

PFSA* PFSA::operator>>(PFSA& other) { return sync_proj(other, projection_iterations); }

PFSA* PFSA::operator+(PFSA& other) {
    if (aut.empty()) return new PFSA();
    pit_table rows;
    aut_table transitions;
    if (other.aut.empty()) {
        // A || B is then A itself and B || A is empty: B contributes no factor.
        rows = pit;
        for (auto& [state, row] : rows) normalise_if_positive(row);
        transitions = aut;
    } else {
        joint_tables(*this, other, rows, transitions);
    }
    while (automaton_algebra::merge_closest_pair(rows, transitions, combination_merge_eps)) {
    }
    if (rows.empty() || transitions.empty()) return new PFSA();
    return new PFSA(std::move(rows), std::move(transitions));
}

PFSA* PFSA::transpose_name(unsigned int columns) {
    const std::size_t n = aut.size();
    if (n == 0) return new PFSA(*this);
    // No columns at all lays nothing out; every state keeps its number, as with one row.
    const std::size_t a = columns == 0 ? n : columns;
    std::vector<int> renumbered(n);
    int next = 0;
    for (std::size_t c = 0; c < a && c < n; ++c)
        for (std::size_t m = c; m < n; m += a) renumbered[m] = next++;
    const std::size_t width = row0_width(aut);
    const dense_transitions t(aut);
    pit_table new_pit;
    aut_table new_aut;
    for (std::size_t m = 0; m < n; ++m) {
        const auto row = pit.find(static_cast<int>(m));
        if (row != pit.end()) new_pit.emplace(renumbered[m], row->second);
        std::map<symbol, int> targets;
        for (std::size_t s = 0; s < width; ++s) {
            const int target = t(m, s);
            targets.emplace_hint(targets.end(), symbol(static_cast<std::uint32_t>(s)),
                                 target < 0 ? -1 : renumbered[target]);
        }
        new_aut.emplace(renumbered[m], std::move(targets));
    }
    return new PFSA(std::move(new_pit), std::move(new_aut));
}
