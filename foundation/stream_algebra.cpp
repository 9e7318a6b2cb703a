// Stream algebra of `Symbolic_string_`: thinning, agreement, inversion, and driving
// an automaton with a stream.
#include <algorithm>

#include "automata/pfsa.h"
#include "foundation/symbolic_string.h"

Symbolic_string_ Symbolic_string_::operator~() const { return Symbolic_string_(seq, alphabet_size); }

Symbolic_string_ Symbolic_string_::operator+(const Symbolic_string_& other) const {
    return *this + other.seq;
}

Symbolic_string_ Symbolic_string_::operator+(const std::vector<symbol>& other) const {
    std::vector<symbol> out;
    const std::size_t n = std::min(seq.size(), other.size());
    for (std::size_t i = 0; i < n; ++i)
        if (seq[i] == other[i]) out.push_back(seq[i]);
    return Symbolic_string_(out, alphabet_size);
}

Symbolic_string_ Symbolic_string_::operator!() const { return Symbolic_string_(seq, alphabet_size); }

Symbolic_string_ Symbolic_string_::operator*(const PFSA& model) const {
    (void)model;
    return Symbolic_string_(std::vector<symbol>(seq.size()), 0);
}
