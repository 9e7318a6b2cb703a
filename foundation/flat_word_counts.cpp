// Flat word counts: one rolling-code scan of the stream for the longest words, the
// shorter ones from their extensions and from the ends of the runs of letters below k.
#include "foundation/flat_word_counts.h"

#include <algorithm>

namespace word_codes {

bool flat_word_counts::count(const std::vector<symbol>& seq, std::uint32_t k, std::uint32_t depth) {
    if (seq.size() >= kMaxExactLength || !size_levels(k, depth)) return false;
    count_windows(seq);
    add_up_levels();
    return true;
}

// Level m holds k^(m+1) counts (the words of length m + 1, that is word·letter) and k^m
// counts of letters ≥ k.
bool flat_word_counts::size_levels(std::uint32_t k, std::uint32_t depth) {
    if (depth >= kMaxFlatCounts) return false;  // even k = 1 needs depth + 1 counts
    k_ = k;
    depth_ = depth;
    power_.assign(1, 1);
    offset_.clear();
    beyond_offset_.clear();
    std::uint64_t counts = 0;
    std::uint64_t beyond = 0;
    for (std::uint32_t m = 0; m <= depth; ++m) {
        if (power_[m] > kMaxFlatCounts / k) return false;
        power_.push_back(power_[m] * k);
        offset_.push_back(counts);
        beyond_offset_.push_back(beyond);
        counts += power_[m + 1];
        beyond += power_[m];
        if (counts + beyond > kMaxFlatCounts) return false;
    }
    counts_.assign(counts, 0);
    beyond_.assign(beyond, 0);
    return true;
}

// Occurrences of every word of length depth + 1 (the top level), and at the end of each
// run of letters below k, the run's last words: those that cannot grow by a letter to
// the right, which the shorter levels add to what their extensions count. A stream
// without letters ≥ k (found by one vectorisable scan) is a single run.
void flat_word_counts::count_windows(const std::vector<symbol>& seq) {
    const symbol* const letters = seq.data();
    const std::size_t n = seq.size();
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, letters[i].value);
    if (largest < k_) {
        count_run(letters, n);
        end_run(seq, n, run_length(n), false);
        return;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (letters[i].value < k_) continue;
        count_run(letters + start, i - start);
        end_run(seq, i, run_length(i - start), true);
        start = i + 1;
    }
    count_run(letters + start, n - start);
    end_run(seq, n, run_length(n - start), false);
}

// A run's length as far as it matters: at most depth + 1.
std::uint32_t flat_word_counts::run_length(std::size_t length) const {
    return static_cast<std::uint32_t>(std::min<std::size_t>(length, depth_ + std::size_t{1}));
}

// The windows of length depth + 1 of `length` letters below k, by a rolling code.
void flat_word_counts::count_run(const symbol* run, std::size_t length) {
    const std::size_t window = depth_ + std::size_t{1};
    if (length < window) return;
    // Locals, so that the writes through `top` do not force the loop to reload them.
    std::uint32_t* const top = counts_.data() + offset_[depth_];
    const std::uint64_t lead = power_[depth_];  // weight of a window's first letter
    const std::uint32_t k = k_;
    std::uint64_t code = 0;
    for (std::size_t j = 0; j < window; ++j) code = code * k + run[j].value;
    ++top[code];
    for (std::size_t j = window; j < length; ++j) {
        code = (code - run[j - window].value * lead) * k + run[j].value;
        ++top[code];
    }
}

// The run of `run` (capped) letters below k ending just before `end`: its suffixes of
// length 1 … depth occur without a longer counted extension, and when a letter ≥ k
// follows, each suffix of length 0 … depth is followed by it.
void flat_word_counts::end_run(const std::vector<symbol>& seq, std::size_t end, std::uint32_t run,
                               bool before_beyond) {
    const std::uint32_t longest = std::min(run, depth_);
    std::uint64_t code = 0;
    if (before_beyond) ++beyond_[beyond_offset_[0]];
    for (std::uint32_t m = 1; m <= longest; ++m) {
        code += seq[end - m].value * power_[m - 1];
        ++counts_[offset_[m - 1] + code];
        if (before_beyond) ++beyond_[beyond_offset_[m] + code];
    }
}

// Level m − 1 (words of length m) gains the sum of each word's extensions at level m.
void flat_word_counts::add_up_levels() {
    for (std::uint32_t m = depth_; m >= 1; --m) {
        std::uint32_t* words = counts_.data() + offset_[m - 1];
        const std::uint32_t* longer = counts_.data() + offset_[m];
        for (std::uint64_t c = 0; c < power_[m]; ++c) {
            for (std::uint32_t x = 0; x < k_; ++x) words[c] += longer[c * k_ + x];
        }
    }
}

}  // namespace word_codes
