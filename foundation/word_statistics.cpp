// Word statistics of a symbol stream: the successor order of words, the memoised
// next-letter counts (`Phi`) with their occurrence lists (`Datapin`), their pruning,
// and the letter rotation used by the reflected norm.
#include <algorithm>
#include <cstddef>

#include "foundation/symbolic_string.h"

namespace {

using letter_pins = std::map<symbol, std::vector<std::uint32_t>>;

// Letters below this bound are tallied in flat arrays; larger ones (letters at or above
// a huge alphabet size) go through the maps directly.
constexpr std::uint32_t kFlatLetters = 1u << 12;

// Reused buffers of one thread's extensions, so that extending a word allocates nothing
// but the word's own lists.
struct successor_scratch {
    std::vector<std::uint32_t> starts;
    std::vector<symbol> following;
    std::vector<std::uint32_t> tally;
    std::vector<std::uint32_t*> out;
};
thread_local successor_scratch scratch;

// Counts the letters following[0 … valid) into `counts` and files their starts (starts[i],
// or i itself when `starts` is null) under them in the word's occurrence lists, ascending
// as given. `pins_of()` yields those lists; it is only called once a start is filed, so a
// word that never occurs gets no `Datapin` entry. Two sequential passes: one tallies,
// then every list is sized once and filled.
template <typename PinsOf>
void record_successors(const std::uint32_t* starts, const symbol* following, std::size_t valid,
                       std::uint32_t alphabet_size, letter_counts& counts, PinsOf pins_of) {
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
void count_letters(Symbolic_string_& s, letter_counts& counts) {
    const word_t empty;
    record_successors(nullptr, s.seq.data(), s.seq.size(), s.alphabet_size, counts,
                      pins_for(s.Datapin, empty));
}

// Phi[w] for w = prefix·a from the occurrences of the prefix followed by a (those with a
// letter |w| places on), then every letter key of the prefix's entry that w lacks, at 0.
// The following letters are gathered once, the only scattered reads of the stream.
void extend(Symbolic_string_& s, const word_t& w, const letter_counts& prefix_counts,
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

}  // namespace

word_t& Symbolic_string_::inc(word_t& w) const {
    // With k = 0, k − 1 wraps to the largest letter, so every smaller letter increases.
    const std::uint32_t last = alphabet_size - 1;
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
void Symbolic_string_::gen_Phi(word_t w) {
    const std::size_t full = w.size();
    std::vector<letter_counts*> missing;  // missing[i]: the entry of length full − i
    letter_counts* prefix = nullptr;      // the computed entry the growth starts from
    word_t key = w;
    while (true) {
        letter_counts& entry = Phi[key];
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
        count_letters(*this, *prefix);
    }
    for (std::size_t length = full - missing.size() + 1; length <= full; ++length) {
        const symbol a = w[length - 1];
        const std::vector<std::uint32_t>& occurrences = Datapin[key][a];
        key.push_back(a);
        letter_counts& counts = *missing[full - length];
        extend(*this, key, *prefix, occurrences, counts);
        prefix = &counts;
    }
}

bool Symbolic_string_::gen_Phi_FAST(word_t w) {
    letter_counts& counts = Phi[w];
    if (!counts.empty()) return true;
    if (w.empty()) {
        count_letters(*this, counts);
        return true;
    }
    const symbol a = w.back();
    w.pop_back();
    const letter_counts& prefix_counts = Phi[w];
    if (prefix_counts.empty()) return false;
    const std::vector<std::uint32_t>& occurrences = Datapin[w][a];
    if (occurrences.empty()) return false;
    w.push_back(a);
    extend(*this, w, prefix_counts, occurrences, counts);
    return true;
}

namespace {

// Erases the leading run of keys of at most L letters, up to the first longer key; keys
// order lexicographically, so shorter keys after a longer one stay.
template <typename Table>
void prune_leading(Table& table, std::uint32_t L) {
    if (table.empty() || table.begin()->first.size() > L) return;
    auto stop = std::find_if(table.begin(), table.end(),
                             [L](const auto& entry) { return entry.first.size() > L; });
    if (stop == table.end()) return;
    table.erase(table.begin(), stop);
}

}  // namespace

void Symbolic_string_::Phi_clean(std::uint32_t L) { prune_leading(Phi, L); }

void Symbolic_string_::Datapin_clean(std::uint32_t L) { prune_leading(Datapin, L); }

word_t reflect(word_t w, std::uint32_t k) {
    for (symbol& s : w) s.value = (s.value + 1 == k) ? 0 : s.value + 1;
    return w;
}
