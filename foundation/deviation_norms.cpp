// Deviation norms of a symbol stream: how far its letter statistics are from flat noise
// over its k letters. Each norm leaves its result in `norm`.
//
// Streams whose letters reach or exceed k: such letters count in the totals (the other
// letters' frequencies are relative to every position) but have no term of their own
// and start no word. An empty alphabet (k = 0) has no flat noise to compare with; every
// norm then gives 10.0, the value of a stream with nothing to measure, and computes nothing.
//
// The fresh depth and reflected norms give what a copy of the stream with empty memos
// would get: they count words in flat arrays instead of extending them through the maps,
// with the same floating-point steps in the same (key) order, so the results are the same
// bits, and they write nothing. The members compute through the maps and keep the tables
// they leave.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/flat_word_counts.h"
#include "foundation/symbolic_string.h"

namespace {

using word_codes::flat_word_counts;
using word_codes::walk_key_order;
using word_codes::walked_word;

constexpr double kNothingToMeasure = 10.0;

// Largest |1/k − p_i| over i < k for the probabilities of `counts` (p_i = 0 for a letter
// without an entry). The probabilities are formed here by the same single-precision steps
// as `mk_stochastic`, without allocating a vector for every entry.
double largest_deviation(const letter_counts& counts, std::uint32_t k, double flat) {
    double h = 0.0;
    float total = 0.0f;
    for (const auto& entry : counts) total += static_cast<float>(entry.second);
    const float r = total > 0.0f ? 1.0f / total : 0.0f;
    std::uint32_t present = 0;
    for (const auto& entry : counts) {
        if (entry.first.value >= k) break;
        ++present;
        const double p =
            total > 0.0f ? static_cast<double>(static_cast<float>(entry.second) * r) : 0.0;
        h = std::max(h, std::fabs(flat - p));
    }
    // Letters below k without an entry have probability 0.
    if (present < k) h = std::max(h, flat);
    return h;
}

// k^(2·length) in double precision, cached by word length.
class level_weights {
public:
    explicit level_weights(std::uint32_t k) : k_(k) {}
    double operator()(std::size_t length) {
        while (cache_.size() <= length) {
            cache_.push_back(std::pow(static_cast<double>(k_), 2.0 * cache_.size()));
        }
        return cache_[length];
    }

private:
    std::uint32_t k_;
    std::vector<double> cache_;
};

// Σ over every entry of `phi`, in key order, of h / k^(2|v|). The depth norm reads an
// empty count map as flat noise (h = 0); the reflected norm reads it as all zeros.
double weighted_deviations(const Phi_table& phi, std::uint32_t k, bool empty_is_flat) {
    const double flat = 1.0 / k;
    level_weights weight(k);
    double sum = 0.0;
    for (const auto& entry : phi) {
        const letter_counts& counts = entry.second;
        double h = 0.0;
        if (!counts.empty()) {
            h = largest_deviation(counts, k, flat);
        } else if (!empty_is_flat) {
            h = flat;
        }
        sum += h / weight(entry.first.size());
    }
    return sum;
}

// Computes every word of length `depth` over 0 … k−1 (and so every shorter one).
void compute_words(Symbolic_string_& s, std::uint32_t depth) {
    word_t w(depth, symbol(0));
    while (w.size() == depth) {
        s.gen_Phi(w);
        s.inc(w);
    }
}

// counts[s] for s < k into `out`, inserting 0 for the letters the entry lacks.
void read_filled(letter_counts& counts, std::uint32_t k, std::vector<std::uint32_t>& out) {
    if (counts.size() == k && counts.rbegin()->first.value == k - 1) {
        // Exactly the letters 0 … k−1: read in order without lookups.
        std::size_t s = 0;
        for (const auto& entry : counts) out[s++] = entry.second;
        return;
    }
    for (std::uint32_t s = 0; s < k; ++s) out[s] = counts[symbol(s)];
}

// counts := {s: merged[s]} for s < k, reusing the map's nodes when it already holds
// exactly those letters.
void assign_merged(letter_counts& counts, const std::vector<std::uint32_t>& merged) {
    const auto k = static_cast<std::uint32_t>(merged.size());
    if (counts.size() == k && counts.rbegin()->first.value == k - 1) {
        std::size_t s = 0;
        for (auto& entry : counts) entry.second = merged[s++];
        return;
    }
    counts.clear();
    for (std::uint32_t s = 0; s < k; ++s) counts.emplace_hint(counts.end(), symbol(s), merged[s]);
}

// True when inserting reflect(v) would start an endless chain of visits: at the first
// letter that the rotation changes, a letter at or above k only grows, so the rotated
// word sorts after v, is visited, and rotates on to an ever larger letter.
bool rotation_runs_away(const word_t& v, const word_t& r, std::uint32_t k) {
    const auto differ = std::mismatch(v.begin(), v.end(), r.begin());
    return differ.first != v.end() && differ.first->value >= k &&
           differ.second->value > differ.first->value;
}

// The merge pass: each key v in key order, including the keys inserted after it during
// the pass, gets T = Phi[v] + Phi[reflect(v)] over s < k, and so does z = (0)^(depth+1).
// The rotated word's entry is read as it stands (it may already be merged) and is not
// rewritten; z and its rotations enter the table and the later sum. A rotation that would
// run away (a word from an earlier lookup holding a letter ≥ k) is read without being
// inserted, as zeros when absent, so the pass ends. Costs one rotation and a few lookups
// per entry; the count buffers are allocated once per pass.
void merge_rotations(Phi_table& phi, std::uint32_t k, std::uint32_t depth) {
    const word_t z(static_cast<std::size_t>(depth) + 1, symbol(0));
    std::vector<std::uint32_t> a(k), b(k), merged(k);
    letter_counts* z_counts = nullptr;
    for (auto it = phi.begin(); it != phi.end(); ++it) {
        const word_t& v = it->first;
        const word_t r = reflect(v, k);
        letter_counts& v_counts = it->second;
        read_filled(v_counts, k, a);
        if (r == v) {
            b = a;
        } else if (rotation_runs_away(v, r, k)) {
            const auto found = phi.find(r);
            letter_counts absent;
            read_filled(found == phi.end() ? absent : found->second, k, b);
        } else {
            read_filled(phi[r], k, b);
        }
        for (std::uint32_t s = 0; s < k; ++s) merged[s] = a[s] + b[s];
        if (z_counts == nullptr) z_counts = &phi[z];
        assign_merged(*z_counts, merged);
        assign_merged(v_counts, merged);
    }
}

// ---- norms from flat word counts ----
//
// After the word enumeration, the table of a stream with empty memos holds exactly the
// words the flat counts hold, with the same counts; the norms below read them in the
// table's key order with the steps of the map-based sums above.

// The same deviation as `largest_deviation`, from k counts (letters 0 … k−1) and the
// lumped count of letters ≥ k, by the same single-precision steps.
double flat_deviation(const std::uint32_t* counts, std::uint32_t beyond, std::uint32_t k,
                      double flat) {
    float total = 0.0f;
    for (std::uint32_t s = 0; s < k; ++s) total += static_cast<float>(counts[s]);
    total += static_cast<float>(beyond);
    const float r = total > 0.0f ? 1.0f / total : 0.0f;
    // A letter absent from the table reads p = 0 like a letter with count 0: both give 1/k.
    double h = 0.0;
    for (std::uint32_t s = 0; s < k; ++s) {
        const double p =
            total > 0.0f ? static_cast<double>(static_cast<float>(counts[s]) * r) : 0.0;
        h = std::max(h, std::fabs(flat - p));
    }
    return h;
}

// Reused buffers of one thread's fresh norms.
struct fresh_scratch {
    flat_word_counts words;
    std::vector<std::uint32_t> rotations_of_z;  // c^(depth+1) at c·k … c·k + k − 1
    std::uint32_t weight_k = 0;                 // the alphabet `weight` was made for
    level_weights weight{0};
    std::vector<std::uint32_t> digit;
    std::vector<std::uint64_t> code, rotated;
};
thread_local fresh_scratch fresh;

// The k counts the table holds for a walked word: the flat level, or for c^(depth+1)
// the rotations buffer.
std::uint32_t* entry_of(std::uint32_t length, std::uint64_t code, std::uint32_t depth,
                        std::uint32_t k) {
    if (length > depth) return fresh.rotations_of_z.data() + code * k;
    return fresh.words.following(length, code);
}

// The merge pass of `merge_rotations` on the flat counts, in the same visiting order:
// T = entry(v) + entry(reflect(v)) as they stand, then z and v both take T. z = 0^(depth+1)
// and its rotations start at zero counts, as their entries enter the table empty. Every
// entry is a block of k counts at a multiple of k, so two entries are the same block or
// apart, and letter s of T depends on letter s of each alone.
void flat_merge_rotations(std::uint32_t k, std::uint32_t depth) {
    fresh.rotations_of_z.assign(static_cast<std::size_t>(k) * k, 0);
    std::uint32_t* const z = fresh.rotations_of_z.data();
    walk_key_order(k, depth, true, fresh.digit, fresh.code, fresh.rotated,
                   [&](const walked_word& v) {
                       std::uint32_t* a = entry_of(v.length, v.code, depth, k);
                       const std::uint32_t* b = entry_of(v.length, v.rotated, depth, k);
                       for (std::uint32_t s = 0; s < k; ++s) {
                           const std::uint32_t t = a[s] + b[s];
                           z[s] = t;
                           a[s] = t;
                       }
                   });
}

// `weighted_deviations` over the counted words, in the table's key order: the words of
// length 0 … depth, with `merged` also the rotations of z; merged entries hold only
// letters below k.
double flat_weighted_deviations(std::uint32_t k, std::uint32_t depth, bool merged) {
    if (fresh.weight_k != k) {
        fresh.weight = level_weights(k);
        fresh.weight_k = k;
    }
    const double flat = 1.0 / k;
    double sum = 0.0;
    walk_key_order(
        k, depth, merged, fresh.digit, fresh.code, fresh.rotated, [&](const walked_word& v) {
            const std::uint32_t beyond = merged ? 0 : fresh.words.beyond(v.length, v.code);
            sum += flat_deviation(entry_of(v.length, v.code, depth, k), beyond, k, flat) /
                   fresh.weight(v.length);
        });
    return sum * (k - 1) / k;
}

// The depth or reflected norm of `s` as a copy with empty memos would compute it: from
// flat counts when they fit, else from such a copy.
double fresh_deviation_norm(const Symbolic_string_& s, std::uint32_t depth, bool reflected) {
    const std::uint32_t k = s.alphabet_size;
    if (k == 0) return kNothingToMeasure;
    // Every entry of an empty stream's depth norm is empty, read as flat noise.
    if (!reflected && s.seq.empty()) return 0.0;
    if (!fresh.words.count(s.seq, k, depth)) {
        Symbolic_string_ copy(s);
        if (reflected)
            copy.get_reflected_norm(depth);
        else
            copy.get_norm(depth);
        return copy.norm;
    }
    if (reflected) flat_merge_rotations(k, depth);
    return flat_weighted_deviations(k, depth, reflected);
}

}  // namespace

void Symbolic_string_::get_norm() {
    const std::uint32_t k = alphabet_size;
    if (seq.empty() || k == 0) {
        norm = kNothingToMeasure;
        return;
    }
    std::vector<std::uint32_t> count(k, 0);
    for (const symbol& s : seq) {
        if (s.value < k) ++count[s.value];
    }
    const double n = static_cast<double>(seq.size());
    const double flat = 1.0 / k;
    double sum = 0.0;
    for (std::uint32_t c : count) {
        const double d = c / n - flat;
        sum += d * d;
    }
    norm = std::sqrt(sum);
}

void Symbolic_string_::get_norm(std::uint32_t depth) {
    const std::uint32_t k = alphabet_size;
    if (k == 0) {
        norm = kNothingToMeasure;
        return;
    }
    compute_words(*this, depth);
    norm = weighted_deviations(Phi, k, true);
    norm = norm * (k - 1) / k;
}

void Symbolic_string_::get_reflected_norm(std::uint32_t depth) {
    const std::uint32_t k = alphabet_size;
    if (k == 0) {
        norm = kNothingToMeasure;
        return;
    }
    compute_words(*this, depth);
    merge_rotations(Phi, k, depth);
    norm = weighted_deviations(Phi, k, false);
    norm = norm * (k - 1) / k;
}

namespace {

// Positions grouped by the word that starts at them: `positions` holds the groups one
// after another, each ascending, in the lexicographic order of their words; group g is
// positions[bounds[g] … bounds[g+1]).
struct position_groups {
    std::vector<std::uint32_t> positions;
    std::vector<std::size_t> bounds{0};
    std::size_t count() const { return bounds.size() - 1; }
};

// One level of the level norm: for each group, the largest deviation from 1/k of the
// distribution of the letter `level` places after its starts, summed over the groups;
// `next` receives the groups one letter longer. A group's split is a stable counting
// sort by that letter, so the work is proportional to the group's size.
class level_splitter {
public:
    level_splitter(const std::vector<symbol>& seq, std::uint32_t k)
        : seq_(seq), k_(k), flat_(1.0 / k), histogram_(k, 0), offset_(k, 0) {
        letters_.reserve(seq.size());  // the first level's single group holds every start
    }

    double split(const position_groups& groups, std::size_t level, position_groups& next) {
        next.positions.clear();
        next.bounds.assign(1, 0);
        double sum = 0.0;
        for (std::size_t g = 0; g < groups.count(); ++g) {
            sum += split_group(groups, g, level, next);
        }
        return sum;
    }

private:
    double split_group(const position_groups& groups, std::size_t g, std::size_t level,
                       position_groups& next) {
        const std::uint32_t* first = groups.positions.data() + groups.bounds[g];
        const std::uint32_t* last = groups.positions.data() + groups.bounds[g + 1];
        const std::size_t n = seq_.size();
        // Gather each start's letter once (the scattered reads); k marks a start that
        // is not carried to the next level.
        letters_.clear();
        std::size_t m = 0;
        for (const std::uint32_t* p = first; p != last; ++p) {
            const std::size_t j = *p + level;
            std::uint32_t x = k_;
            if (j < n) {
                ++m;
                x = std::min(seq_[j].value, k_);  // counted, but a letter ≥ k starts no word
                if (x < k_ && histogram_[x]++ == 0) touched_.push_back(x);
            }
            letters_.push_back(x);
        }
        if (m == 0) return 0.0;
        std::sort(touched_.begin(), touched_.end());
        double h = touched_.size() < k_ ? flat_ : 0.0;  // absent letters deviate by 1/k
        std::size_t base = next.positions.size();
        for (std::uint32_t x : touched_) {
            h = std::max(h, std::fabs(static_cast<double>(histogram_[x]) / m - flat_));
            offset_[x] = base;
            base += histogram_[x];
            next.bounds.push_back(base);
        }
        next.positions.resize(base);
        for (std::size_t i = 0; i < letters_.size(); ++i) {
            if (letters_[i] < k_) next.positions[offset_[letters_[i]]++] = first[i];
        }
        for (std::uint32_t x : touched_) histogram_[x] = 0;
        touched_.clear();
        return h;
    }

    const std::vector<symbol>& seq_;
    std::uint32_t k_;
    double flat_;
    std::vector<std::uint32_t> histogram_;
    std::vector<std::size_t> offset_;
    std::vector<std::uint32_t> touched_;
    std::vector<std::uint32_t> letters_;
};

}  // namespace

// Groups are kept in word order rather than keyed by a numeric word code, so words of
// any depth keep separate groups (a 32-bit code would merge words once k^(L+1) > 2^32)
// while the groups are visited in the same order as ascending codes.
void Symbolic_string_::get_norm_new(std::uint32_t depth) {
    const std::uint32_t k = alphabet_size;
    if (k == 0) {
        norm = kNothingToMeasure;
        return;
    }
    const auto n = static_cast<std::uint32_t>(seq.size());
    position_groups groups, next;
    groups.positions.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) groups.positions[i] = i;
    groups.bounds.push_back(n);
    next.positions.reserve(n);  // no level holds more positions than the first
    level_splitter splitter(seq, k);
    level_weights weight(k);
    double sum = 0.0;
    // Once no group is left the remaining levels add nothing.
    for (std::uint64_t level = 0; level <= depth && groups.positions.size() > 0; ++level) {
        sum += splitter.split(groups, level, next) / weight(level);
        std::swap(groups, next);
    }
    norm = static_cast<double>(k - 1) / k * sum;
}

double Symbolic_string_::fresh_norm(std::uint32_t depth) const {
    return fresh_deviation_norm(*this, depth, false);
}

double Symbolic_string_::fresh_reflected_norm(std::uint32_t depth) const {
    return fresh_deviation_norm(*this, depth, true);
}
