// Text forms of symbol streams, words, letter counts, vectors of double and distance
// matrices, and the `distance_table` type that holds distance matrices and embeddings.
// None writes anything before the first element; a blank is one space.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <vector>

#include "foundation/symbolic_string.h"
#include "foundation/word_tables.h"

// Row index -> (column index -> value): distance matrices and embedding coordinates.
using distance_table = std::map<std::uint32_t, std::map<std::uint32_t, double>>;

// Each letter of `seq` in lower-case hexadecimal, then a blank; leaves `out` in hex mode.
std::ostream& operator<<(std::ostream& out, Symbolic_string_ s);

// Each letter as an unsigned decimal, then a blank.
std::ostream& operator<<(std::ostream& out, const std::vector<symbol>& w);

// Each count, in letter order, written as a double and then a blank; letters are not written.
std::ostream& operator<<(std::ostream& out, const letter_counts& counts);

// Line form: each value followed by a flushed line end, then one more line end.
std::ostream& operator<<(std::ostream& out, const std::vector<double>& v);

// Selects the blank form of a vector of double: `out << blank_separated{v}`.
struct blank_separated {
    const std::vector<double>& values;
};

// Blank form: each value followed by a blank; no line end.
std::ostream& operator<<(std::ostream& out, const blank_separated& v);

// One line per row in row order: the row's values in column order, each followed by a blank.
std::ostream& operator<<(std::ostream& out, const distance_table& d);
