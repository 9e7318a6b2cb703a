// The symbol stream `Symbolic_string_`: its letters, memoised word statistics,
// deviation norms, stream algebra, synchronising words and entropy rates.
// A copy or a move carries only `seq` and `alphabet_size`; assignment copies or moves
// every member.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/symbol.h"
#include "foundation/word_tables.h"

class PFSA;

class Symbolic_string_ {
public:
    std::vector<symbol> seq;        // the letters, in order
    std::vector<symbol> Sync;       // synchronising word; empty until searched
    std::uint32_t alphabet_size;    // letters are meant to be 0 … alphabet_size−1
    std::vector<double> partition;  // boundaries the stream was quantised with
    Phi_table Phi;                  // memo of derivative counts
    Datapin_table Datapin;          // memo of occurrence lists behind Phi
    double norm;                    // result slot of the norm operations

    // ---- construction (symbols and symbol streams) ----
    Symbolic_string_();
    // Alphabet size is the number of distinct letters, so the letters are expected to be
    // 0 … k−1 with every letter present: the thinning, the inversion and the inference draw
    // and count over 0 … alphabet_size−1 and miss any other letter.
    // The letters are taken over, so a temporary is moved in rather than copied.
    explicit Symbolic_string_(std::vector<symbol> letters);
    // Alphabet size is the given k, unchecked.
    Symbolic_string_(std::vector<symbol> letters, std::uint32_t k);
    // One letter per value by the quantisation rule; alphabet size |P| + 1.
    Symbolic_string_(std::vector<double> values, std::vector<double> P);
    // One letter per line (first number quantised with P); alphabet size |P| + 1.
    Symbolic_string_(const std::string& filename, std::vector<double> P);
    // One letter per line (first number read as an unsigned letter).
    explicit Symbolic_string_(const std::string& filename);
    // One letter per line from two numbers, each quantised with its own boundaries.
    Symbolic_string_(const std::string& filename, std::vector<double> P1, std::vector<double> P2);

    Symbolic_string_(const Symbolic_string_& other);  // copies seq and alphabet_size only
    // Moves seq and copies alphabet_size only, as a copy would; `other` keeps its alphabet
    // size and memos, with no letters.
    Symbolic_string_(Symbolic_string_&& other) noexcept;
    Symbolic_string_& operator=(const Symbolic_string_& other);  // copies every member
    Symbolic_string_& operator=(Symbolic_string_&& other);       // moves every member
    ~Symbolic_string_() = default;

    // ---- word statistics ----
    // Advances `w` in place to its successor over 0 … alphabet_size−1: shortest words
    // first, lexicographic within one length; () → (0), (k−1) → (0, 0).
    word_t& inc(word_t& w) const;
    // Makes sure Phi[w] is computed, extending from its prefixes' occurrence lists.
    void gen_Phi(word_t w);
    // Computes Phi[w] only from its prefix's existing entries; false when it cannot.
    bool gen_Phi_FAST(word_t w);
    // Erases the leading run of `Phi` keys of at most `L` letters, when a longer key follows.
    void Phi_clean(std::uint32_t L);
    // The same pruning on `Datapin`.
    void Datapin_clean(std::uint32_t L);

    // ---- deviation norms ----
    // Letter-histogram norm: L2 distance of the letter frequencies from 1/k; 10.0 when empty.
    void get_norm();
    // Depth norm: weighted largest deviation from 1/k of every word's next-letter
    // distribution, over every `Phi` entry after computing all words of length `depth`.
    void get_norm(std::uint32_t depth);
    // The depth norm after merging each word's counts with those of its rotated word.
    void get_reflected_norm(std::uint32_t depth);
    // Level norm: the depth-norm kind of sum over occurring words, from grouped positions.
    void get_norm_new(std::uint32_t depth);
    // The depth norm and the reflected norm a fresh copy of the stream (empty memos)
    // would leave in `norm`, returned without building or touching any table: flat word
    // counts reused by the thread, so repeated calls of one size allocate nothing. Tables
    // too large for the flat counts take the copy's map-based path.
    double fresh_norm(std::uint32_t depth) const;
    double fresh_reflected_norm(std::uint32_t depth) const;

    // ---- stream algebra ----
    // Random thinning: each letter below alphabet_size survives with probability 1/k.
    Symbolic_string_ operator~() const;
    // Agreement: the left letters where both streams agree, position by position.
    Symbolic_string_ operator+(const Symbolic_string_& other) const;
    // Agreement with a plain letter vector on the right.
    Symbolic_string_ operator+(const std::vector<symbol>& other) const;
    // Inversion: per position, the one letter that k−1 independent thinnings all miss.
    Symbolic_string_ operator!() const;
    // Drives `model` with this stream; emits one letter per input letter.
    Symbolic_string_ operator*(const PFSA& model) const;

    // ---- synchronising words and entropy rates ----
    // Searches a synchronising word (threshold 0.01, 10000 tries) only while `Sync` is empty.
    void getSync();
    // Searches with threshold `theta` and at most `tries` tries; a found word replaces `Sync`.
    std::vector<symbol>& getSync(double theta, unsigned tries);
    // Entropy rate in bits per letter from `Sync` and its nine successors.
    double entropy();
    // Entropy rate in bits per letter over the extensions of `Sync` seen more than
    // `min_count` times, their next-letter distributions merged within `tolerance`.
    double entropy(unsigned budget, double tolerance, int min_count);
};

// Quantisation rule: index of the first boundary strictly greater than x, else |P|.
std::uint32_t quantise(double x, const std::vector<double>& P);

// Letter rotation: every letter s becomes s + 1, k − 1 becomes 0; letters ≥ k only increase.
word_t reflect(word_t w, std::uint32_t k);

// Number of different letter values of `letters` (not the largest letter + 1): the
// alphabet size a stream built from them takes.
std::uint32_t distinct_letters(const std::vector<symbol>& letters);
