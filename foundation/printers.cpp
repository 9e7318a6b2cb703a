// Stream output operators for streams, words, counts, vectors and distance matrices.
#include "foundation/printers.h"

#include <iostream>

// The stream is taken by value and sets std::hex without restoring it, so anything written to
// `out` afterwards, including letters from the next operator, also comes out in hex.
std::ostream& operator<<(std::ostream& out, Symbolic_string_ s) {
    out << std::hex;
    for (const symbol& letter : s.seq) out << letter.value << ' ';
    return out;
}

std::ostream& operator<<(std::ostream& out, const std::vector<symbol>& w) {
    for (const symbol& letter : w) out << letter.value << ' ';
    return out;
}

std::ostream& operator<<(std::ostream& out, const letter_counts& counts) {
    // Only each entry's count is written, cast to double, in the container's iteration order.
    for (const auto& entry : counts) out << static_cast<double>(entry.second) << ' ';
    return out;
}

std::ostream& operator<<(std::ostream& out, const std::vector<double>& v) {
    // std::endl flushes after every value, which costs time on long vectors.
    for (double x : v) out << x << std::endl;
    return out << std::endl;
}

std::ostream& operator<<(std::ostream& out, const blank_separated& v) {
    for (double x : v.values) out << x << ' ';
    return out;
}

std::ostream& operator<<(std::ostream& out, const distance_table& d) {
    for (const auto& row : d) {
        // Row and column indices are not written, so missing indices leave no gap in the output.
        for (const auto& cell : row.second) out << cell.second << ' ';
        out << '\n';
    }
    return out;
}
