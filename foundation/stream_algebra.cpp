// Stream algebra of `Symbolic_string_`: random thinning, agreement, inversion, and
// driving an automaton with a stream. Each builds a new stream and leaves its operands
// and their memos alone.
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "automata/pfsa.h"
#include "foundation/random_source.h"
#include "foundation/symbolic_string.h"
#include "foundation/walk_rules.h"

namespace {

// A result stream with alphabet size k that takes over `letters` without copying them.
Symbolic_string_ make_stream(std::vector<symbol>&& letters, std::uint32_t k) {
    Symbolic_string_ out(std::vector<symbol>(), k);
    out.seq.swap(letters);
    return out;
}

// Dense form of an automaton for driving: the next state of every (state, letter) pair
// and the running probability sums of every state, so a letter costs two array reads and
// one draw instead of three map lookups. Built only when the transition table's states are
// 0 … N−1 and every next state is −1 or one of them; other tables take the map walk.
class dense_drive {
public:
    bool build(const aut_table& aut, const pit_table& pit, std::uint32_t k) {
        const std::size_t n = aut.size();
        if (n == 0 || aut.begin()->first != 0 || aut.rbegin()->first != static_cast<int>(n - 1))
            return false;
        std::size_t entries = 0;
        for (const auto& row : aut) {
            entries += row.second.size();
            if (!row.second.empty())
                letters_ = std::max<std::size_t>(letters_, row.second.rbegin()->first.value + 1ul);
        }
        // Sparse rows over huge letter values would make the table large; the map walk
        // handles them in proportion to their entries.
        if (letters_ > 4 * entries + 64) return false;
        next_.assign(n * letters_, 0);  // a pair the table lacks goes to state 0
        for (const auto& row : aut)
            for (const auto& entry : row.second) {
                if (entry.second < -1 || entry.second >= static_cast<int>(n)) return false;
                next_[row.first * letters_ + entry.first.value] = entry.second;
            }
        sums_per_state_ = k > 1 ? k - 1 : 0;
        sums_.assign(n * sums_per_state_, 0.0);
        for (std::size_t q = 0; q < n && sums_per_state_ > 0; ++q) fill_sums(pit, q);
        ordered_ = std::all_of(sums_.begin(), sums_.end(), [](double v) { return !std::isnan(v); });
        for (std::size_t i = 1; i < sums_.size() && ordered_; ++i)
            ordered_ = i % sums_per_state_ == 0 || sums_[i - 1] <= sums_[i];
        return true;
    }

    // Next state on letter x; letters beyond every row read as a transition to state 0.
    int next(int q, std::uint32_t x) const {
        return x < letters_ ? next_[static_cast<std::size_t>(q) * letters_ + x] : 0;
    }

    // The letter that uniform u selects in state q: the first running sum that reaches u
    // (the rule of `draw_letter`). When every row's sums are ordered, that index is the
    // number of sums below u, counted without a data-dependent branch.
    std::uint32_t letter(int q, double u) const {
        const double* sums = sums_.data() + static_cast<std::size_t>(q) * sums_per_state_;
        std::uint32_t i = 0;
        if (ordered_) {
            for (std::uint32_t j = 0; j < sums_per_state_; ++j) i += sums[j] < u;
            return i;
        }
        while (i < sums_per_state_ && !(sums[i] >= u)) ++i;
        return i;
    }

private:
    // Running sums of state q's row in index order; entries the row lacks add 0. An
    // absent row reads as an empty one.
    void fill_sums(const pit_table& pit, std::size_t q) {
        const auto found = pit.find(static_cast<int>(q));
        double sum = 0.0;
        for (std::size_t i = 0; i < sums_per_state_; ++i) {
            if (found != pit.end() && i < found->second.size()) sum += found->second[i];
            sums_[q * sums_per_state_ + i] = sum;
        }
    }

    std::size_t letters_ = 0;
    std::vector<int> next_;
    std::uint32_t sums_per_state_ = 0;
    std::vector<double> sums_;
    bool ordered_ = false;  // no sum is NaN and each row's sums never decrease
};

// Driving over the maps themselves, for tables that are not dense: an absent state or
// letter reads as a transition to state 0 and an absent row as an empty row.
void drive_sparse(const std::vector<symbol>& seq, const aut_table& aut, const pit_table& pit,
                  std::uint32_t k, int q, gsl_rng* rng, std::vector<symbol>& out) {
    static const std::vector<double> no_row;
    for (std::size_t j = 0; j < seq.size(); ++j) {
        int t = 0;
        const auto row = aut.find(q);
        if (row != aut.end()) {
            const auto entry = row->second.find(seq[j]);
            if (entry != row->second.end()) t = entry->second;
        }
        if (t == -1) continue;  // output stays 0, state stays, nothing drawn
        const double u = gsl_ran_flat(rng, 0.0, 1.0);
        const auto probs = pit.find(q);
        out[j] = draw_letter(probs == pit.end() ? no_row : probs->second, k, u);
        q = t;
    }
}

void drive_dense(const std::vector<symbol>& seq, const dense_drive& dense, int q, gsl_rng* rng,
                 std::vector<symbol>& out) {
    for (std::size_t j = 0; j < seq.size(); ++j) {
        const int t = dense.next(q, seq[j].value);
        if (t == -1) continue;  // output stays 0, state stays, nothing drawn
        out[j] = symbol(dense.letter(q, gsl_ran_flat(rng, 0.0, 1.0)));
        q = t;
    }
}

// The one letter of 0 … k−1 that none of the copies holds at position t, per position
// up to the shortest copy; positions where another count of letters remains are skipped.
// Copies hold only letters below k (thinning drops the others).
std::vector<symbol> missing_letters(const std::vector<std::vector<symbol>>& copies,
                                    std::uint32_t k) {
    std::size_t m = copies.front().size();
    for (const auto& c : copies) m = std::min(m, c.size());
    const std::uint64_t all = static_cast<std::uint64_t>(k) * (k - 1) / 2;
    std::vector<std::size_t> seen_at(k, 0);  // position + 1 at which a letter was last removed
    std::vector<symbol> out;
    out.reserve(m);
    for (std::size_t t = 0; t < m; ++t) {
        std::uint32_t removed = 0;
        std::uint64_t removed_sum = 0;
        for (const auto& c : copies) {
            const std::uint32_t x = c[t].value;
            if (seen_at[x] == t + 1) continue;
            seen_at[x] = t + 1;
            ++removed;
            removed_sum += x;
        }
        if (removed == k - 1) out.push_back(symbol(static_cast<std::uint32_t>(all - removed_sum)));
    }
    return out;
}

}  // namespace

// One uniform integer below k per letter; the letter is kept when the draw equals it.
// An alphabet of size 0 keeps nothing (no letter is below 0), and no draw is made, since
// a bound of 0 would stop the process in the random-number library.
Symbolic_string_ Symbolic_string_::operator~() const {
    const std::uint32_t k = alphabet_size;
    std::vector<symbol> kept;
    if (k == 0 || seq.empty()) return make_stream(std::move(kept), k);
    const rng_handle rng = make_seeded_rng();
    // About n/k letters survive; the margin is many standard deviations of that count.
    kept.reserve(seq.size() / k + seq.size() / 16 + 16);
    // Which letters survive is random, so a branch on it would be mispredicted about
    // every other time: each block writes every letter and advances only past kept ones.
    constexpr std::size_t block_size = 256;
    symbol block[block_size];
    for (std::size_t begin = 0; begin < seq.size(); begin += block_size) {
        const std::size_t end = std::min(seq.size(), begin + block_size);
        std::size_t count = 0;
        for (std::size_t i = begin; i < end; ++i) {
            block[count] = seq[i];
            count += gsl_rng_uniform_int(rng.get(), k) == seq[i].value;
        }
        kept.insert(kept.end(), block, block + count);
    }
    return make_stream(std::move(kept), k);
}

Symbolic_string_ Symbolic_string_::operator+(const Symbolic_string_& other) const {
    return *this + other.seq;
}

Symbolic_string_ Symbolic_string_::operator+(const std::vector<symbol>& other) const {
    const std::size_t n = std::min(seq.size(), other.size());
    std::vector<symbol> agree;
    agree.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (seq[i] == other[i]) agree.push_back(seq[i]);
    return make_stream(std::move(agree), alphabet_size);
}

// k − 1 independent thinnings, then per position the single letter they all miss. With
// k = 1 there are no thinnings and every position leaves letter 0: the output is one 0
// per letter, as k − 1 = 0 thinnings of the whole stream would give. With k = 0 no letter
// exists and the output is empty.
Symbolic_string_ Symbolic_string_::operator!() const {
    const std::uint32_t k = alphabet_size;
    if (k == 0) return make_stream({}, 0);
    if (k == 1) return make_stream(std::vector<symbol>(seq.size()), 1);
    std::vector<std::vector<symbol>> copies;
    copies.reserve(k - 1);
    for (std::uint32_t i = 0; i + 1 < k; ++i) copies.push_back(std::move((~*this).seq));
    return make_stream(missing_letters(copies, k), k);
}

// A walk from a random start that emits, per input letter, a letter drawn from the
// current state's row and then takes the transition on the input letter. A transition
// of −1 emits 0, keeps the state and draws nothing. O(n) draws; the dense table costs
// O(states × letters) to build.
Symbolic_string_ Symbolic_string_::operator*(const PFSA& model) const {
    const rng_handle rng = make_seeded_rng();
    reseed_platform_rng();
    const auto row0 = model.pit.find(0);
    const auto k = static_cast<std::uint32_t>(row0 == model.pit.end() ? 0 : row0->second.size());
    const int start = platform_start_state(model.aut.size());
    std::vector<symbol> out(static_cast<std::uint32_t>(seq.size()));
    dense_drive dense;
    if (dense.build(model.aut, model.pit, k))
        drive_dense(seq, dense, start, rng.get(), out);
    else
        drive_sparse(seq, model.aut, model.pit, k, start, rng.get(), out);
    return make_stream(std::move(out), k);
}
