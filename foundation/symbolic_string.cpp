// Construction and copying of symbol streams, and the quantisation rule.
#include "foundation/symbolic_string.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

std::uint32_t distinct_letters(const std::vector<symbol>& letters) {
    if (letters.empty()) return 0;
    std::uint32_t largest = 0;
    for (const symbol& s : letters) largest = std::max(largest, s.value);
    // Small alphabets (the usual case) are counted with a flag per letter; sparse
    // large letters fall back to sorting a copy.
    if (largest < (1u << 20) || largest / 8 <= letters.size()) {
        std::vector<char> seen(static_cast<std::size_t>(largest) + 1, 0);
        std::uint32_t count = 0;
        for (const symbol& s : letters) {
            if (!seen[s.value]) {
                seen[s.value] = 1;
                ++count;
            }
        }
        return count;
    }
    std::vector<symbol> sorted(letters);
    std::sort(sorted.begin(), sorted.end());
    return static_cast<std::uint32_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

namespace {

// Calls `take(line_stream)` for every line of the file (the last one also without a
// newline); an unreadable file has no lines.
template <typename Take>
void for_each_line(const std::string& filename, Take take) {
    std::ifstream in(filename);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        take(fields);
    }
}

}  // namespace

std::uint32_t quantise(double x, const std::vector<double>& P) {
    // Boundaries are used in the given order; a NaN is greater than none of them.
    for (std::size_t i = 0; i < P.size(); ++i) {
        if (P[i] > x) return static_cast<std::uint32_t>(i);
    }
    return static_cast<std::uint32_t>(P.size());
}

Symbolic_string_::Symbolic_string_() : alphabet_size(0), norm(0.0) {}

Symbolic_string_::Symbolic_string_(std::vector<symbol> letters)
    : seq(std::move(letters)), alphabet_size(distinct_letters(seq)), norm(0.0) {}

Symbolic_string_::Symbolic_string_(std::vector<symbol> letters, std::uint32_t k)
    : seq(std::move(letters)), alphabet_size(k), norm(0.0) {}

Symbolic_string_::Symbolic_string_(std::vector<double> values, std::vector<double> P)
    : alphabet_size(static_cast<std::uint32_t>(P.size() + 1)), norm(0.0) {
    seq.reserve(values.size());
    for (double x : values) seq.emplace_back(quantise(x, P));
    partition = std::move(P);
}

// A line without a number keeps the previous line's value (standard extraction leaves
// the target alone when the line has ended); a blank first line reads as 0.
Symbolic_string_::Symbolic_string_(const std::string& filename, std::vector<double> P)
    : alphabet_size(static_cast<std::uint32_t>(P.size() + 1)), norm(0.0) {
    double value = 0.0;
    for_each_line(filename, [&](std::istringstream& fields) {
        fields >> value;
        seq.emplace_back(quantise(value, P));
    });
    partition = std::move(P);
}

Symbolic_string_::Symbolic_string_(const std::string& filename) : alphabet_size(0), norm(0.0) {
    std::uint32_t letter = 0;
    for_each_line(filename, [&](std::istringstream& fields) {
        fields >> letter;
        seq.emplace_back(letter);
    });
    alphabet_size = distinct_letters(seq);
}

// The multiplier is |P2|, not |P1| + 1, so different value pairs can share a letter.
// A failed first number leaves the second at its previous value too.
Symbolic_string_::Symbolic_string_(const std::string& filename, std::vector<double> P1,
                                   std::vector<double> P2)
    : alphabet_size(0), norm(0.0) {
    double d1 = 0.0;
    double d2 = 0.0;
    const auto multiplier = static_cast<std::uint32_t>(P2.size());
    for_each_line(filename, [&](std::istringstream& fields) {
        fields >> d1 >> d2;
        seq.emplace_back(quantise(d1, P1) + quantise(d2, P2) * multiplier);
    });
    alphabet_size = distinct_letters(seq);
}

// The copy starts with empty memos and rebuilds them on demand.
Symbolic_string_::Symbolic_string_(const Symbolic_string_& other)
    : seq(other.seq), alphabet_size(other.alphabet_size), norm(0.0) {}

// The move starts with empty memos too, so moving a stream gives what copying it gives.
Symbolic_string_::Symbolic_string_(Symbolic_string_&& other) noexcept
    : seq(std::move(other.seq)), alphabet_size(other.alphabet_size), norm(0.0) {}

Symbolic_string_& Symbolic_string_::operator=(const Symbolic_string_& other) = default;
Symbolic_string_& Symbolic_string_::operator=(Symbolic_string_&& other) = default;
