// Stream algebra of `Symbolic_string_`: random thinning, agreement, inversion, and
// driving an automaton with a stream, plus the fused annihilation run. Each builds a new
// stream and leaves its operands and their memos alone. Random decisions take the raw
// bits of the calling thread's generator, several decisions per output where that is
// exact.
#ifndef HAVE_INLINE
#define HAVE_INLINE  // the library's inline gsl_rng_get: one indirect call per output
#endif
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "automata/pfsa.h"
#include "foundation/annihilation_run.h"
#include "foundation/random_draws.h"
#include "foundation/random_source.h"
#include "foundation/symbolic_string.h"
#include "foundation/walk_rules.h"

namespace {

using stream_algebra_detail::inversion_scratch;

// A result stream with alphabet size k that takes over `letters` without copying them.
Symbolic_string_ make_stream(std::vector<symbol>&& letters, std::uint32_t k) {
    Symbolic_string_ out(std::vector<symbol>(), k);
    out.seq.swap(letters);
    return out;
}

// Room for n letters at the front of a reused buffer.
symbol* room(std::vector<symbol>& buffer, std::size_t n) {
    if (buffer.size() < n) buffer.resize(n);
    return buffer.data();
}

// ---- thinning ----

// Which letters survive is random, so a branch on it would be mispredicted about every
// other time: every letter is written and the count advances only past kept ones.

// k = 2^m with m ≤ bits: each output gives bits / m independent uniform m-bit digits.
// For 32-bit outputs and m = 1 or 2 the digits of one output are unrolled.
template <unsigned M>
std::size_t thin_words(const symbol* in, std::size_t n, gsl_rng* r, symbol* out,
                       std::size_t& count) {
    constexpr std::size_t per_output = 32 / M;
    constexpr std::uint32_t mask = (1u << M) - 1;
    std::size_t i = 0;
    for (; i + per_output <= n; i += per_output) {
        const auto w = static_cast<std::uint32_t>(gsl_rng_get(r));
#pragma GCC unroll 32
        for (std::size_t d = 0; d < per_output; ++d) {
            const symbol x = in[i + d];
            out[count] = x;
            count += ((w >> (M * d)) & mask) == x.value;
        }
    }
    return i;
}

// k = 2 over letters known to be 0 or 1: a letter survives when its bit of the output
// equals it, which one exclusive or with the complemented output tells.
std::size_t thin_binary_words(const symbol* in, std::size_t n, gsl_rng* r, symbol* out,
                              std::size_t& count) {
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const auto flipped = ~static_cast<std::uint32_t>(gsl_rng_get(r));
#pragma GCC unroll 32
        for (std::size_t d = 0; d < 32; ++d) {
            const symbol x = in[i + d];
            out[count] = x;
            count += ((flipped >> d) ^ x.value) & 1;
        }
    }
    return i;
}

std::size_t thin_by_fields(const symbol* in, std::size_t n, std::uint32_t k, unsigned bits,
                           bool below_k, gsl_rng* r, symbol* out) {
    unsigned m = 0;
    while ((1u << m) < k) ++m;
    const std::uint64_t mask = k - 1;
    const std::size_t per_output = bits / m;
    std::size_t count = 0;
    std::size_t i = 0;
    if (bits == 32 && m == 1)
        i = below_k ? thin_binary_words(in, n, r, out, count) : thin_words<1>(in, n, r, out, count);
    if (bits == 32 && m == 2) i = thin_words<2>(in, n, r, out, count);
    while (i < n) {
        std::uint64_t w = gsl_rng_get(r);
        for (const std::size_t end = std::min(n, i + per_output); i < end; ++i, w >>= m) {
            out[count] = in[i];
            count += (w & mask) == in[i].value;
        }
    }
    return count;
}

// Other k: j digits per output, j the most with k^j ≤ 2^bits. An output below the
// largest multiple of k^j that fits is uniform over that multiple, so its j lowest
// base-k digits are independent and uniform; larger outputs are rejected.
std::size_t thin_by_blocks(const symbol* in, std::size_t n, std::uint32_t k, unsigned bits,
                           gsl_rng* r, symbol* out) {
    const std::uint64_t range = std::uint64_t{1} << bits;
    std::size_t digits = 0;
    std::uint64_t block = 1;
    while (block * k <= range) {
        block *= k;
        ++digits;
    }
    const std::uint64_t limit = range / block * block;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n;) {
        std::uint64_t v = gsl_rng_get(r);
        while (v >= limit) v = gsl_rng_get(r);
        for (const std::size_t end = std::min(n, i + digits); i < end; ++i, v /= k) {
            out[count] = in[i];
            count += v % k == in[i].value;
        }
    }
    return count;
}

// Writes the letters of in[0, n) that survive a thinning over k letters to out (room for
// n) and returns their number. Each letter below k survives with probability 1/k,
// independently; others never survive. An alphabet of size 0 keeps nothing, and one of
// size 1 keeps exactly the zeros, so neither draws. Generators whose outputs are not
// whole bit fields draw one uniform integer below k per letter. `below_k` tells that every
// letter is below k, which changes how, not whether, a letter survives.
std::size_t thin(const symbol* in, std::size_t n, std::uint32_t k, symbol* out,
                 bool below_k = false) {
    if (k == 0 || n == 0) return 0;
    std::size_t count = 0;
    if (k == 1) {
        for (std::size_t i = 0; i < n; ++i) {
            out[count] = in[i];
            count += in[i].value == 0;
        }
        return count;
    }
    gsl_rng* r = operation_rng();
    const unsigned bits = output_bits(r);
    if (bits > 0 && (k & (k - 1)) == 0 && k <= (std::uint64_t{1} << bits))
        return thin_by_fields(in, n, k, bits, below_k, r, out);
    if (bits > 0 && k <= (std::uint64_t{1} << bits)) return thin_by_blocks(in, n, k, bits, r, out);
    for (std::size_t i = 0; i < n; ++i) {
        out[count] = in[i];
        count += gsl_rng_uniform_int(r, k) == in[i].value;
    }
    return count;
}

// ---- inversion ----

// The one letter of 0 … k−1 that none of the copies holds at position t, per position
// up to the shortest copy; positions where another count of letters remains are skipped.
// Copy i holds sizes[i] letters, all below k (thinning drops the others). `seen_at` is
// scratch.
std::size_t missing_letters(const std::vector<std::vector<symbol>>& copies,
                            const std::vector<std::size_t>& sizes, std::uint32_t k,
                            std::vector<std::size_t>& seen_at, symbol* out) {
    const std::size_t m = *std::min_element(sizes.begin(), sizes.end());
    if (k == 2) {  // one copy: its letters exchanged
        for (std::size_t t = 0; t < m; ++t) out[t] = symbol(1 - copies.front()[t].value);
        return m;
    }
    const std::uint64_t all = static_cast<std::uint64_t>(k) * (k - 1) / 2;
    seen_at.assign(k, 0);  // position + 1 at which a letter was last removed
    std::size_t count = 0;
    for (std::size_t t = 0; t < m; ++t) {
        std::uint32_t removed = 0;
        std::uint64_t removed_sum = 0;
        for (std::uint32_t c = 0; c + 1 < k; ++c) {
            const std::uint32_t x = copies[c][t].value;
            if (seen_at[x] == t + 1) continue;
            seen_at[x] = t + 1;
            ++removed;
            removed_sum += x;
        }
        if (removed == k - 1) out[count++] = symbol(static_cast<std::uint32_t>(all - removed_sum));
    }
    return count;
}

// k ≥ 2: k − 1 thinnings of in[0, n) into the scratch copies, then the missing letters
// into out.
std::size_t invert(const symbol* in, std::size_t n, std::uint32_t k, inversion_scratch& scratch,
                   symbol* out, bool below_k = false) {
    if (scratch.copies.size() < k - 1) scratch.copies.resize(k - 1);
    scratch.sizes.resize(k - 1);
    for (std::uint32_t i = 0; i + 1 < k; ++i)
        scratch.sizes[i] = thin(in, n, k, room(scratch.copies[i], n), below_k);
    return missing_letters(scratch.copies, scratch.sizes, k, scratch.seen_at, out);
}

// ---- agreement ----

// The letters of a that equal b at the same position, up to the shorter length, written
// to out; out may be a itself.
std::size_t agree(const symbol* a, std::size_t na, const symbol* b, std::size_t nb, symbol* out) {
    const std::size_t n = std::min(na, nb);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        out[count] = a[i];
        count += a[i] == b[i];
    }
    return count;
}

// ---- driving an automaton ----

// Dense form of an automaton for driving: the next state of every (state, letter) pair
// and the running probability sums of every state, so a letter costs two array reads and
// one draw instead of three map lookups. Built only when the transition table's states are
// 0 … N−1 and every next state is −1 or one of them; other tables take the map walk.
//
// When every row's sums are ordered, "sum < u" for u = r · 2^−32 is "r ≥ threshold", so
// a letter is the number of a state's thresholds at or below the 32-bit output r. Most
// letters are fixed by r's top four bits alone. The walk table holds, per state, one
// block: the next state's block offset (`none` for −1) for every letter of the stream,
// then per top nibble the letter it fixes, or `none` when a threshold falls inside the
// nibble's range and the other 28 bits decide.
class dense_drive {
public:
    static constexpr std::uint32_t none = 0xffffffff;  // a −1 transition, or undecided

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
        states_ = n;
        sums_per_state_ = k > 1 ? k - 1 : 0;
        sums_.assign(n * sums_per_state_, 0.0);
        for (std::size_t q = 0; q < n && sums_per_state_ > 0; ++q) fill_sums(pit, q);
        ordered_ = std::all_of(sums_.begin(), sums_.end(), [](double v) { return !std::isnan(v); });
        for (std::size_t i = 1; i < sums_.size() && ordered_; ++i)
            ordered_ = i % sums_per_state_ == 0 || sums_[i - 1] <= sums_[i];
        if (ordered_) {
            thresholds_.resize(sums_.size());
            std::transform(sums_.begin(), sums_.end(), thresholds_.begin(), uniform_threshold);
        }
        return true;
    }

    // The walk table for streams whose letters are at most `max_letter`; it needs
    // ordered rows and a bounded size.
    void prepare_walk(std::uint32_t max_letter) {
        walk_.clear();
        if (!ordered_ || sums_per_state_ >= (1u << 30)) return;
        walk_width_ = std::max<std::size_t>(letters_, max_letter + std::size_t{1});
        const std::size_t block = walk_block();
        if (states_ * block > (std::size_t{1} << 22)) return;
        walk_.assign(states_ * block, 0);  // a letter beyond every row goes to state 0
        for (std::size_t q = 0; q < states_; ++q) {
            std::uint32_t* row = walk_.data() + q * block;
            for (std::size_t x = 0; x < letters_; ++x) {
                const int t = next_[q * letters_ + x];
                row[x] = t == -1 ? none
                                 : static_cast<std::uint32_t>(static_cast<std::size_t>(t) * block);
            }
            for (std::uint64_t b = 0; b < 16; ++b) {
                const std::uint32_t low = letter_of_raw(static_cast<int>(q), b << 28);
                const std::uint32_t high =
                    letter_of_raw(static_cast<int>(q), (b << 28) | 0xfffffff);
                row[walk_width_ + b] = low == high ? low : none;
            }
        }
    }

    bool has_walk() const { return !walk_.empty(); }
    const std::uint32_t* walk() const { return walk_.data(); }
    std::size_t walk_width() const { return walk_width_; }
    std::size_t walk_block() const { return walk_width_ + 16; }

    bool ordered() const { return ordered_; }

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

    // `letter(q, r · 2^−32)` for a 32-bit output r; ordered rows only.
    std::uint32_t letter_of_raw(int q, std::uint64_t r) const {
        const std::uint64_t* t = thresholds_.data() + static_cast<std::size_t>(q) * sums_per_state_;
        std::uint32_t i = 0;
        for (std::uint32_t j = 0; j < sums_per_state_; ++j) i += t[j] <= r;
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
    std::size_t states_ = 0;
    std::vector<int> next_;
    std::uint32_t sums_per_state_ = 0;
    std::vector<double> sums_;
    std::vector<std::uint64_t> thresholds_;  // per sum: the least r with sum < r · 2^−32
    std::vector<std::uint32_t> walk_;        // per state: next blocks, then nibble letters
    std::size_t walk_width_ = 0;             // letters per block
    bool ordered_ = false;                   // no sum is NaN and each row's sums never decrease
};

// Driving over the maps themselves, for tables that are not dense: an absent state or
// letter reads as a transition to state 0 and an absent row as an empty row.
void drive_sparse(const std::vector<symbol>& seq, const aut_table& aut, const pit_table& pit,
                  std::uint32_t k, int q, gsl_rng* rng, symbol* out) {
    static const std::vector<double> no_row;
    for (std::size_t j = 0; j < seq.size(); ++j) {
        out[j] = symbol(0);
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

// A transition of −1 outputs 0, keeps the state and draws nothing. The letter's uniform
// is the generator's uniform double, or, where that is exactly its 32-bit output over
// 2^32, the output itself: its top nibble, and the other 28 bits only when undecided.
void drive_dense(const std::vector<symbol>& seq, const dense_drive& dense, int q, gsl_rng* rng,
                 symbol* out) {
    const std::size_t n = seq.size();
    if (!dense.ordered() || !uniform_is_raw_over_2_32(rng)) {
        for (std::size_t j = 0; j < n; ++j) {
            out[j] = symbol(0);
            const int t = dense.next(q, seq[j].value);
            if (t == -1) continue;
            out[j] = symbol(dense.letter(q, gsl_ran_flat(rng, 0.0, 1.0)));
            q = t;
        }
        return;
    }
    if (!dense.has_walk()) {  // one output per letter
        for (std::size_t j = 0; j < n; ++j) {
            out[j] = symbol(0);
            const int t = dense.next(q, seq[j].value);
            if (t == -1) continue;
            out[j] = symbol(dense.letter_of_raw(q, gsl_rng_get(rng)));
            q = t;
        }
        return;
    }
    // Each letter takes the next nibble of the current output, eight per output; a letter
    // on a −1 transition leaves its nibble unused. An undecided letter takes its other 28
    // bits from a further output.
    const symbol* in = seq.data();
    const std::uint32_t* walk = dense.walk();
    const std::uint32_t* nibble_letters = walk + dense.walk_width();  // the blocks' letter parts
    const std::size_t block = dense.walk_block();
    auto at = static_cast<std::uint32_t>(q * block);
    const auto step = [&](std::size_t j, std::uint32_t top) {
        const std::uint32_t t = walk[at + in[j].value];
        if (t == dense_drive::none) {
            out[j] = symbol(0);
            return;
        }
        std::uint32_t x = nibble_letters[at + top];
        if (x == dense_drive::none) {
            const std::uint64_t r = (std::uint64_t{top} << 28) | (gsl_rng_get(rng) & 0xfffffff);
            x = dense.letter_of_raw(static_cast<int>(at / block), r);
        }
        out[j] = symbol(x);
        at = t;
    };
    std::size_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const auto w = static_cast<std::uint32_t>(gsl_rng_get(rng));
#pragma GCC unroll 8
        for (unsigned d = 0; d < 8; ++d) step(j + d, (w >> (4 * d)) & 0xf);
    }
    if (j < n) {
        auto w = static_cast<std::uint32_t>(gsl_rng_get(rng));
        for (; j < n; ++j, w >>= 4) step(j, w & 0xf);
    }
}

// The largest letter of a stream; 0 when empty.
std::uint32_t max_letter(const std::vector<symbol>& seq) {
    std::uint32_t m = 0;
    for (const symbol x : seq) m = std::max(m, x.value);
    return m;
}

// The letter alphabet of a drive: the length of the probability row of state 0.
std::uint32_t drive_alphabet(const PFSA& model) {
    const auto row0 = model.pit.find(0);
    return static_cast<std::uint32_t>(row0 == model.pit.end() ? 0 : row0->second.size());
}

}  // namespace

// One uniform digit below k per letter; the letter is kept when the digit equals it.
Symbolic_string_ Symbolic_string_::operator~() const {
    const std::uint32_t k = alphabet_size;
    std::vector<symbol> kept;
    if (k == 0 || seq.empty()) return make_stream(std::move(kept), k);
    kept.resize(seq.size());
    kept.resize(thin(seq.data(), seq.size(), k, kept.data()));
    return make_stream(std::move(kept), k);
}

Symbolic_string_ Symbolic_string_::operator+(const Symbolic_string_& other) const {
    return *this + other.seq;
}

Symbolic_string_ Symbolic_string_::operator+(const std::vector<symbol>& other) const {
    std::vector<symbol> agreed(std::min(seq.size(), other.size()));
    agreed.resize(agree(seq.data(), seq.size(), other.data(), other.size(), agreed.data()));
    return make_stream(std::move(agreed), alphabet_size);
}

// k − 1 independent thinnings, then per position the single letter they all miss. With
// k = 1 there are no thinnings and every position leaves letter 0: the output is one 0
// per letter, as k − 1 = 0 thinnings of the whole stream would give. With k = 0 no letter
// exists and the output is empty.
Symbolic_string_ Symbolic_string_::operator!() const {
    const std::uint32_t k = alphabet_size;
    if (k == 0) return make_stream({}, 0);
    if (k == 1) return make_stream(std::vector<symbol>(seq.size()), 1);
    inversion_scratch scratch;
    std::vector<symbol> out(seq.size());
    out.resize(invert(seq.data(), seq.size(), k, scratch, out.data()));
    return make_stream(std::move(out), k);
}

// A walk from a random start that emits, per input letter, a letter drawn from the
// current state's row and then takes the transition on the input letter. A transition
// of −1 emits 0, keeps the state and draws nothing. O(n) draws; the dense table costs
// O(states × letters) to build.
Symbolic_string_ Symbolic_string_::operator*(const PFSA& model) const {
    gsl_rng* rng = operation_rng();
    reseed_platform_rng();
    const std::uint32_t k = drive_alphabet(model);
    const int start = platform_start_state(model.aut.size());
    std::vector<symbol> out(static_cast<std::uint32_t>(seq.size()));
    dense_drive dense;
    if (dense.build(model.aut, model.pit, k)) {
        dense.prepare_walk(max_letter(seq));
        drive_dense(seq, dense, start, rng, out.data());
    } else {
        drive_sparse(seq, model.aut, model.pit, k, start, rng, out.data());
    }
    return make_stream(std::move(out), k);
}

// ---- the fused annihilation run ----

struct annihilation_run::plan {
    const PFSA& model;
    const Symbolic_string_& source;
    const Symbolic_string_& target;
    std::uint32_t k;  // the drive's letters
    dense_drive dense;
    bool is_dense;
    bool target_below_k;  // every target letter is below the target's alphabet size

    plan(const PFSA& m, const Symbolic_string_& x, const Symbolic_string_& y)
        : model(m),
          source(x),
          target(y),
          k(drive_alphabet(m)),
          is_dense(dense.build(m.aut, m.pit, k)),
          target_below_k(y.seq.empty() || max_letter(y.seq) < y.alphabet_size) {
        if (is_dense) dense.prepare_walk(max_letter(x.seq));
    }
};

annihilation_run::annihilation_run(const PFSA& model, const Symbolic_string_& source,
                                   const Symbolic_string_& target)
    : plan_(std::make_unique<plan>(model, source, target)) {}

annihilation_run::~annihilation_run() = default;

Symbolic_string_& annihilation_run::next() {
    const plan& p = *plan_;
    // source * model
    gsl_rng* rng = operation_rng();
    reseed_platform_rng();
    const int start = platform_start_state(p.model.aut.size());
    const std::vector<symbol>& x = p.source.seq;
    const std::size_t n = x.size();
    symbol* driven = room(driven_, n);
    if (p.is_dense)
        drive_dense(x, p.dense, start, rng, driven);
    else
        drive_sparse(x, p.model.aut, p.model.pit, p.k, start, rng, driven);
    // !driven over the drive's letters
    symbol* inverted = room(inverted_, n);
    std::size_t inverted_size = 0;
    if (p.k == 1) {
        std::fill(inverted, inverted + n, symbol(0));
        inverted_size = n;
    } else if (p.k >= 2) {
        inverted_size = invert(driven, n, p.k, inversion_, inverted, true);  // drawn letters
    }
    // ~target, then its agreement with the inversion in place
    const std::vector<symbol>& y = p.target.seq;
    symbol* thinned = room(thinned_, y.size());
    std::size_t size = thin(y.data(), y.size(), p.target.alphabet_size, thinned, p.target_below_k);
    size = agree(thinned, size, inverted, inverted_size, thinned);
    // A fresh stream that keeps the letters' storage from run to run.
    std::vector<symbol> letters;
    letters.swap(sum_.seq);
    sum_ = Symbolic_string_(std::vector<symbol>(), p.target.alphabet_size);
    letters.assign(thinned, thinned + size);
    sum_.seq.swap(letters);
    return sum_;
}
