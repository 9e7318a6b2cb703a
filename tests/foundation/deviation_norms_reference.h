// The depth and reflected norms as the map-based word tables compute them: every word
// extended from its prefix's occurrence lists, the merge pass over the ordered table.
// Kept as the reference the flat word counts of the library must reproduce bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/symbolic_string.h"

namespace reference {

inline word_t reflect_word(word_t w, std::uint32_t k) {
    for (symbol& s : w) s.value = (s.value + 1 == k) ? 0 : s.value + 1;
    return w;
}

using letter_pins = std::map<symbol, std::vector<std::uint32_t>>;

// Letters below this bound are tallied in flat arrays; larger ones (letters at or above
// a huge alphabet size) go through the maps directly.
inline constexpr std::uint32_t kFlatLetters = 1u << 12;

// Reused buffers of one thread's extensions, so that extending a word allocates nothing
// but the word's own lists.
struct successor_scratch {
    std::vector<std::uint32_t> starts;
    std::vector<symbol> following;
    std::vector<std::uint32_t> tally;
    std::vector<std::uint32_t*> out;
};
inline thread_local successor_scratch scratch;

// Counts the letters following[0 … valid) into `counts` and files their starts (starts[i],
// or i itself when `starts` is null) under them in the word's occurrence lists, ascending
// as given. `pins_of()` yields those lists; it is only called once a start is filed, so a
// word that never occurs gets no `Datapin` entry. Two sequential passes: one tallies,
// then every list is sized once and filled.
template <typename PinsOf>
inline void record_successors(const std::uint32_t* starts, const symbol* following,
                              std::size_t valid, std::uint32_t alphabet_size, letter_counts& counts,
                              PinsOf pins_of) {
    auto start = [starts](std::size_t i) {
        return starts ? starts[i] : static_cast<std::uint32_t>(i);
    };
    const std::uint32_t bound = std::min(alphabet_size, kFlatLetters);
    std::vector<std::uint32_t>& tally = scratch.tally;
    tally.assign(bound, 0);
    for (std::size_t i = 0; i < valid; ++i) {
        const symbol x = following[i];
        if (x.value < bound) {
            ++tally[x.value];
        } else {
            ++counts[x];
            pins_of()[x].push_back(start(i));
        }
    }
    std::vector<std::uint32_t*>& out = scratch.out;
    out.assign(bound, nullptr);
    for (std::uint32_t x = 0; x < bound; ++x) {
        if (tally[x] == 0) continue;
        counts[symbol(x)] += tally[x];
        std::vector<std::uint32_t>& list = pins_of()[symbol(x)];
        const std::size_t old = list.size();
        list.resize(old + tally[x]);
        out[x] = list.data() + old;
    }
    for (std::size_t i = 0; i < valid; ++i) {
        const std::uint32_t x = following[i].value;
        if (x < bound) *out[x]++ = start(i);
    }
}

// Occurrence lists of `word` for refilling: existing lists are emptied first, so that
// recomputing a word whose counts were cleared (the searches clear `Phi` but keep
// `Datapin`) lists each occurrence once instead of appending it again.
class pins_for {
public:
    pins_for(Datapin_table& datapin, const word_t& word) : datapin_(datapin), word_(word) {
        auto found = datapin.find(word);
        if (found == datapin.end()) return;
        pins_ = &found->second;
        for (auto& entry : *pins_) entry.second.clear();
    }
    letter_pins& operator()() {
        if (pins_ == nullptr) pins_ = &datapin_[word_];
        return *pins_;
    }

private:
    Datapin_table& datapin_;
    const word_t& word_;
    letter_pins* pins_ = nullptr;
};

// Phi[()] and Datapin[()]: every letter of the stream, one scan.
inline void count_letters(Symbolic_string_& s, letter_counts& counts) {
    const word_t empty;
    record_successors(nullptr, s.seq.data(), s.seq.size(), s.alphabet_size, counts,
                      pins_for(s.Datapin, empty));
}

// Phi[w] for w = prefix·a from the occurrences of the prefix followed by a (those with a
// letter |w| places on), then every letter key of the prefix's entry that w lacks, at 0.
// The following letters are gathered once, the only scattered reads of the stream.
inline void extend(Symbolic_string_& s, const word_t& w, const letter_counts& prefix_counts,
                   const std::vector<std::uint32_t>& occurrences, letter_counts& counts) {
    const std::size_t n = s.seq.size();
    scratch.starts.clear();
    scratch.following.clear();
    for (std::uint32_t p : occurrences) {
        const std::size_t j = static_cast<std::size_t>(p) + w.size();
        if (j >= n) continue;
        scratch.starts.push_back(p);
        scratch.following.push_back(s.seq[j]);
    }
    record_successors(scratch.starts.data(), scratch.following.data(), scratch.starts.size(),
                      s.alphabet_size, counts, pins_for(s.Datapin, w));
    auto hint = counts.begin();
    for (const auto& entry : prefix_counts) {
        hint = counts.try_emplace(hint, entry.first, 0);
        ++hint;
    }
}

inline word_t& inc(const Symbolic_string_& s, word_t& w) {
    // With k = 0, k − 1 wraps to the largest letter, so every smaller letter increases.
    const std::uint32_t last = s.alphabet_size - 1;
    std::size_t carried = 0;
    while (!w.empty()) {
        const symbol a = w.back();
        w.pop_back();
        if (a.value < last) {
            w.emplace_back(a.value + 1);
            w.insert(w.end(), carried, symbol(0));
            return w;
        }
        ++carried;
    }
    w.assign(carried + 1, symbol(0));
    return w;
}

// Looks up w and each shorter prefix until a computed entry (lookups leave empty entries
// behind, as every prefix gets one), then computes upwards from there: the empty word by
// a scan, each longer one from its prefix's occurrence list.
inline void gen_Phi(Symbolic_string_& s, word_t w) {
    const std::size_t full = w.size();
    std::vector<letter_counts*> missing;  // missing[i]: the entry of length full − i
    letter_counts* prefix = nullptr;      // the computed entry the growth starts from
    word_t key = w;
    while (true) {
        letter_counts& entry = s.Phi[key];
        if (!entry.empty()) {
            prefix = &entry;
            break;
        }
        missing.push_back(&entry);
        if (key.empty()) break;
        key.pop_back();
    }
    if (missing.empty()) return;
    if (prefix == nullptr) {
        prefix = missing.back();
        missing.pop_back();
        count_letters(s, *prefix);
    }
    for (std::size_t length = full - missing.size() + 1; length <= full; ++length) {
        const symbol a = w[length - 1];
        const std::vector<std::uint32_t>& occurrences = s.Datapin[key][a];
        key.push_back(a);
        letter_counts& counts = *missing[full - length];
        extend(s, key, *prefix, occurrences, counts);
        prefix = &counts;
    }
}

inline constexpr double kNothingToMeasure = 10.0;

// Largest |1/k − p_i| over i < k for the probabilities of `counts` (p_i = 0 for a letter
// without an entry). The probabilities are formed here by the same single-precision steps
// as `mk_stochastic`, without allocating a vector for every entry.
inline double largest_deviation(const letter_counts& counts, std::uint32_t k, double flat) {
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
inline double weighted_deviations(const Phi_table& phi, std::uint32_t k, bool empty_is_flat) {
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
inline void compute_words(Symbolic_string_& s, std::uint32_t depth) {
    word_t w(depth, symbol(0));
    while (w.size() == depth) {
        gen_Phi(s, w);
        inc(s, w);
    }
}

// counts[s] for s < k into `out`, inserting 0 for the letters the entry lacks.
inline void read_filled(letter_counts& counts, std::uint32_t k, std::vector<std::uint32_t>& out) {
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
inline void assign_merged(letter_counts& counts, const std::vector<std::uint32_t>& merged) {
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
inline bool rotation_runs_away(const word_t& v, const word_t& r, std::uint32_t k) {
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
inline void merge_rotations(Phi_table& phi, std::uint32_t k, std::uint32_t depth) {
    const word_t z(static_cast<std::size_t>(depth) + 1, symbol(0));
    std::vector<std::uint32_t> a(k), b(k), merged(k);
    letter_counts* z_counts = nullptr;
    for (auto it = phi.begin(); it != phi.end(); ++it) {
        const word_t& v = it->first;
        const word_t r = reflect_word(v, k);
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

// Depth norm: leaves its result in s.norm, as the member does.
inline void get_norm(Symbolic_string_& s, std::uint32_t depth) {
    const std::uint32_t k = s.alphabet_size;
    if (k == 0) {
        s.norm = kNothingToMeasure;
        return;
    }
    compute_words(s, depth);
    s.norm = weighted_deviations(s.Phi, k, true);
    s.norm = s.norm * (k - 1) / k;
}

// Reflected norm: leaves its result in s.norm, as the member does.
inline void get_reflected_norm(Symbolic_string_& s, std::uint32_t depth) {
    const std::uint32_t k = s.alphabet_size;
    if (k == 0) {
        s.norm = kNothingToMeasure;
        return;
    }
    compute_words(s, depth);
    merge_rotations(s.Phi, k, depth);
    s.norm = weighted_deviations(s.Phi, k, false);
    s.norm = s.norm * (k - 1) / k;
}

}  // namespace reference
