// Synchronising words and entropy rates of a symbol stream: the search for a word after
// which one more letter in front no longer changes the next-letter distribution, and two
// estimates of the stream's entropy rate that start from that word.
//
// The memo tables are made afresh wherever a result depends on them: the searches empty
// `Phi` and `Datapin` together (occurrence lists kept without their counts would be
// refilled on top of themselves), and the entropy rates rebuild their counts on empty
// tables unless a search has just done so, since a reflected norm leaves merged counts
// in `Phi` that are not derivatives.
//
// Letters at or above the alphabet size k count in the totals of the probabilities (as
// `mk_stochastic` forms them) but have no term of their own and no weight.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "foundation/eps_compare.h"
#include "foundation/numeric.h"
#include "foundation/symbolic_string.h"

namespace {

constexpr double kSyncThreshold = 0.01;
constexpr unsigned kSyncTries = 10000;

void clear_memos(Symbolic_string_& s) {
    s.Phi.clear();
    s.Datapin.clear();
}

// Σ over i < k of |p_i − q_i|, entries past a vector's end read as 0; the terms past both
// vectors are 0, so the sum stops there and costs O(|p| + |q|) rather than O(k).
double summed_deviation(const std::vector<double>& p, const std::vector<double>& q,
                        std::uint32_t k) {
    const std::size_t end = std::min<std::size_t>(k, std::max(p.size(), q.size()));
    double sum = 0.0;
    for (std::size_t i = 0; i < end; ++i) {
        sum += std::fabs((i < p.size() ? p[i] : 0.0) - (i < q.size() ? q[i] : 0.0));
    }
    return sum;
}

// −Σ over i < k with p_i > 0 of p_i ln p_i.
double nats(const std::vector<double>& p, std::uint32_t k) {
    const std::size_t end = std::min<std::size_t>(k, p.size());
    double h = 0.0;
    for (std::size_t i = 0; i < end; ++i) {
        if (p[i] > 0.0) h -= p[i] * std::log(p[i]);
    }
    return h;
}

// Σ over the letters s < k of the word's counts. Letters below k that the entry lacks
// count 0 and are not inserted: they would change neither this sum nor any probability.
double weight_below(const letter_counts& counts, std::uint32_t k) {
    double t = 0.0;
    for (const auto& entry : counts) {
        if (entry.first.value >= k) break;
        t += entry.second;
    }
    return t;
}

// The deviation sum of word w: for each letter s in order, how far the next-letter
// distribution after s·w is from that after w. A short word with an unseen extension
// stops the sum there and sets `flag`; a longer one adds nothing for it.
double prefix_deviation(Symbolic_string_& s, const word_t& w, bool& flag) {
    const std::uint32_t k = s.alphabet_size;
    s.gen_Phi(w);
    const std::vector<double> p = mk_stochastic(s.Phi[w]);
    double sum = 0.0;
    word_t y(w.size() + 1);  // a·w, built once; only its first letter changes
    std::copy(w.begin(), w.end(), y.begin() + 1);
    for (std::uint32_t a = 0; a < k; ++a) {
        y.front() = symbol(a);
        s.gen_Phi(y);
        const letter_counts& counts = s.Phi[y];
        if (!zero(counts)) {
            sum += summed_deviation(p, mk_stochastic(counts), k);
        } else if (w.size() < 2) {
            flag = true;
            break;
        }
    }
    return sum;
}

// Tries words in successor order until one's mean deviation per letter pair is at most
// `theta`; each try costs k + 1 derivatives, each extended from its prefix's occurrences.
// k·k is formed in double precision: in 32 bits it wraps for k ≥ 2^16 (to 0 at k = 2^16)
// and would reject every word. With k = 0 the quotient is not a number, so no word can
// be accepted and no flag set: nothing is tried.
void search(Symbolic_string_& s, double theta, unsigned tries) {
    clear_memos(s);
    const std::uint32_t k = s.alphabet_size;
    if (k == 0) return;
    const double pairs = static_cast<double>(k) * k;
    word_t w;
    bool flag = false;
    for (unsigned t = 0; t < tries; ++t) {
        if (prefix_deviation(s, w, flag) / pairs <= theta) {
            s.Sync = w;
            return;
        }
        s.inc(w);
    }
    if (flag) s.Sync = w;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    return (b != 0 && a > top / b) ? top : a * b;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    return a > top - b ? top : a + b;
}

// Next-letter distributions merged within a tolerance, each with its total weight.
using merged_distributions = std::map<std::vector<double>, double, eps_compare_>;

// A word u = Sync·e whose derivative was computed, with the rank of e among the words of
// its length in lexicographic order.
struct computed_word {
    word_t u;
    std::uint64_t rank;
};

// The walk of the entropy rate over merged extensions. Words are examined in successor
// order of e (index 0 is Sync itself, then every e of length 1, of length 2, …), up to
// index `last`. A word is computable from its prefix only when its prefix was computed
// and is followed by its last letter somewhere, so a length's computable words are
// extensions of the previous length's: only those are visited, by their letters that
// have occurrences, and the others' indices are skipped. The result is that of visiting
// every word (the others fail and add nothing), at a cost in proportion to the words
// that occur instead of the k^length words of each length.
class extension_walk {
public:
    extension_walk(Symbolic_string_& s, double tolerance, int min_count, std::uint64_t last)
        : s_(s),
          k_(s.alphabet_size),
          min_count_(min_count),
          last_(last),
          merged_(eps_compare_(tolerance)) {}

    void run() {
        std::vector<computed_word> level;
        if (examine(s_.Sync)) level.push_back({s_.Sync, 0});
        std::uint64_t first_index = 1;  // index of the level's first word
        std::uint64_t level_size = k_;  // k^length of e
        for (std::size_t length = 1; !level.empty() && !exhausted_ && first_index <= last_;
             ++length) {
            prune(s_.Sync.size() + length - 1);
            level = next_level(level, first_index);
            first_index = saturating_add(first_index, level_size);
            level_size = saturating_mul(level_size, k_);
        }
    }

    // Σ over the merged distributions in key order of weight × entropy, in bits.
    double rate() {
        if (merged_.empty()) return 0.0;
        double sum = 0.0;
        for (auto& entry : merged_) {
            if (total_ > 0.0) entry.second /= total_;
            sum += entry.second * nats(entry.first, k_);
        }
        return sum / std::log(2.0);
    }

private:
    // Computes u from its prefix; adds its distribution when it was seen more than
    // min_count times. Every computed entry carries the same letter keys (those of the
    // stream), so the distributions need no padding to compare alike.
    bool examine(const word_t& u) {
        if (!s_.gen_Phi_FAST(u)) return false;
        const letter_counts& counts = s_.Phi[u];
        const double t = weight_below(counts, k_);
        if (t > static_cast<double>(min_count_)) {
            std::vector<double> p = mk_stochastic(counts);
            auto found = merged_.find(p);
            if (found != merged_.end()) {
                found->second += t;
            } else {
                merged_.emplace(std::move(p), t);
            }
            total_ += t;
        }
        return true;
    }

    // Entering words one letter longer than m: the entries of at most m − 1 letters
    // serve no longer word as prefixes.
    void prune(std::size_t m) {
        if (m <= 1) return;
        s_.Phi_clean(static_cast<std::uint32_t>(m - 1));
        s_.Datapin_clean(static_cast<std::uint32_t>(m - 1));
    }

    std::vector<computed_word> next_level(const std::vector<computed_word>& level,
                                          std::uint64_t first_index) {
        std::vector<computed_word> next;
        for (const computed_word& prefix : level) {
            const auto pins = s_.Datapin.find(prefix.u);
            if (pins == s_.Datapin.end()) continue;
            for (const auto& entry : pins->second) {
                const std::uint32_t a = entry.first.value;
                if (a >= k_) break;
                if (entry.second.empty()) continue;
                const std::uint64_t rank = saturating_add(saturating_mul(prefix.rank, k_), a);
                if (saturating_add(first_index, rank) > last_) {
                    exhausted_ = true;  // ranks only grow from here
                    return next;
                }
                word_t u = prefix.u;
                u.push_back(entry.first);
                if (examine(u)) next.push_back({std::move(u), rank});
            }
        }
        return next;
    }

    Symbolic_string_& s_;
    std::uint32_t k_;
    int min_count_;
    std::uint64_t last_;
    merged_distributions merged_;
    double total_ = 0.0;
    bool exhausted_ = false;  // the budget ended
};

}  // namespace

void Symbolic_string_::getSync() {
    if (!Sync.empty()) return;
    search(*this, kSyncThreshold, kSyncTries);
}

std::vector<symbol>& Symbolic_string_::getSync(double theta, unsigned tries) {
    search(*this, theta, tries);
    return Sync;
}

// Weights the next-letter entropy of `Sync` and its nine successors by their counts.
// With k = 0 no letter is below k, every weight is 0 and so is the rate.
double Symbolic_string_::entropy() {
    const bool searches = Sync.empty();
    getSync();
    const std::uint32_t k = alphabet_size;
    if (k == 0) return 0.0;
    if (!searches) clear_memos(*this);
    Phi_table recorded;
    std::map<word_t, double> weight;
    double total = 0.0;
    word_t v = Sync;
    for (int round = 0; round < 10; ++round) {
        gen_Phi(v);
        const letter_counts& counts = Phi[v];
        const double w = weight_below(counts, k);
        weight[v] = w;
        recorded[v] = counts;
        total += w;
        inc(v);
    }
    std::map<word_t, std::vector<double>> probabilities;
    mk_stochastic(recorded, probabilities);
    double sum = 0.0;
    for (auto& entry : weight) {
        if (total > 0.0) entry.second /= total;
        sum += entry.second * nats(probabilities[entry.first], k);
    }
    return sum / std::log(2.0);
}

// Examines `Sync`·e for the first budget + 2 words e in successor order (the index is
// 64-bit, so a budget of 2^32 − 1 ends too). Does not search; with an empty `Sync` the
// words are all words in successor order.
double Symbolic_string_::entropy(unsigned budget, double tolerance, int min_count) {
    if (alphabet_size == 0) return 0.0;  // every weight is 0
    clear_memos(*this);
    gen_Phi(Sync);
    extension_walk walk(*this, tolerance, min_count, static_cast<std::uint64_t>(budget) + 1);
    walk.run();
    return walk.rate();
}
