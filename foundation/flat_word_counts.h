// Flat next-letter counts of every word up to a length over the letters below k, indexed
// by word code, and the walk over those words in the key order of a word table: what the
// depth and reflected norms of a stream with empty memos need, without maps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/symbol.h"

namespace word_codes {

// Most counts the flat arrays hold (16 MiB); larger tables are left to the maps.
constexpr std::uint64_t kMaxFlatCounts = std::uint64_t{1} << 22;
// Totals of counts below 2^24 are exact in single precision, so lumping the letters at
// or above k into one count sums to the same float as adding them one by one.
constexpr std::size_t kMaxExactLength = std::size_t{1} << 24;

// The counts of every word of length 0 … L over the letters below k, as a stream with
// empty memos computes them into its table, in arrays indexed by word code (the word's
// letters as base-k digits, first letter most significant, so codes ascend in the key
// order of one length). One scan of the stream counts the windows of length L + 1; the
// shorter words follow level by level from their extensions. Cost O(n + k^(L+1)) time
// and about k^(L+1)·k/(k−1) counts of memory, reused from one count to the next.
class flat_word_counts {
public:
    // Counts every word of length 0 … depth over the letters below k in `seq`; false
    // (nothing usable counted) when the arrays would exceed kMaxFlatCounts or the stream
    // is too long for exact single-precision totals.
    bool count(const std::vector<symbol>& seq, std::uint32_t k, std::uint32_t depth);

    // The k next-letter counts of the word of length m with code `code`, m ≤ depth.
    std::uint32_t* following(std::uint32_t m, std::uint64_t code) {
        return counts_.data() + offset_[m] + code * k_;
    }
    // How often that word is followed by a letter at or above k.
    std::uint32_t beyond(std::uint32_t m, std::uint64_t code) const {
        return beyond_[beyond_offset_[m] + code];
    }

private:
    bool size_levels(std::uint32_t k, std::uint32_t depth);
    void count_windows(const std::vector<symbol>& seq);
    std::uint32_t run_length(std::size_t length) const;
    void count_run(const symbol* run, std::size_t length);
    void end_run(const std::vector<symbol>& seq, std::size_t end, std::uint32_t run,
                 bool before_beyond);
    void add_up_levels();

    std::uint32_t k_ = 0;
    std::uint32_t depth_ = 0;
    std::vector<std::uint64_t> power_;          // k^m for m ≤ depth + 1
    std::vector<std::uint64_t> offset_;         // level m's first count
    std::vector<std::uint64_t> beyond_offset_;  // level m's first count of letters ≥ k
    std::vector<std::uint32_t> counts_;
    std::vector<std::uint32_t> beyond_;
};

// One word of the key-order walk: its length, code and the code of its rotation.
struct walked_word {
    std::uint32_t length;
    std::uint64_t code;
    std::uint64_t rotated;
};

// Visits, in the key order of a word table, every word of length 0 … depth over
// 0 … k−1 and, with `with_rotations_of_z`, the words c^(depth+1) the reflected norm's
// merge pass adds, each right after c^depth (its only extension in the table). During a
// visit digit[0 … length) holds the word's letters (except for c^(depth+1)). Iterative,
// so k = 1 with a large depth needs no deep recursion; the buffers are the caller's.
template <typename Visit>
void walk_key_order(std::uint32_t k, std::uint32_t depth, bool with_rotations_of_z,
                    std::vector<std::uint32_t>& digit, std::vector<std::uint64_t>& code,
                    std::vector<std::uint64_t>& rotated, Visit visit) {
    auto rotate = [k](std::uint32_t x) { return x + 1 == k ? 0u : x + 1; };
    digit.assign(static_cast<std::size_t>(depth) + 1, 0);
    code.assign(static_cast<std::size_t>(depth) + 1, 0);
    rotated.assign(static_cast<std::size_t>(depth) + 1, 0);
    std::uint64_t repeated_one = 0;  // code of 1^depth: c^depth has code c·repeated_one
    for (std::uint32_t m = 0; m < depth; ++m) repeated_one = repeated_one * k + 1;
    std::uint32_t m = 0;
    while (true) {
        visit(walked_word{m, code[m], rotated[m]});
        if (m < depth) {
            digit[m] = 0;
            code[m + 1] = code[m] * k;
            rotated[m + 1] = rotated[m] * k + rotate(0);
            ++m;
            continue;
        }
        if (with_rotations_of_z && depth == 0) {
            // Every c^0 is the empty word, so all of (0) … (k−1) follow it.
            for (std::uint32_t c = 0; c < k; ++c) visit(walked_word{1, c, rotate(c)});
        } else if (with_rotations_of_z && code[m] == digit[0] * repeated_one) {
            visit(walked_word{depth + 1, digit[0], rotate(digit[0])});
        }
        while (m > 0 && digit[m - 1] + 1 == k) --m;
        if (m == 0) return;
        ++digit[m - 1];
        code[m] = code[m - 1] * k + digit[m - 1];
        rotated[m] = rotated[m - 1] * k + rotate(digit[m - 1]);
    }
}

}  // namespace word_codes
