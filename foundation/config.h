// `CONFIG`: reader of keyed blocks from a configuration text file. A block starts at a
// key line whose first token is "#" followed by the key; every accessor reopens and
// rescans the file, so the reader holds nothing but the path. Lines, tokens, the lines each
// accessor reads and the values of tokens are those of `config_lexer`.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/symbol.h"

class CONFIG {
public:
    std::string filename;  // path of the file; the only state

    // Stores the path; opens nothing.
    explicit CONFIG(std::string filename);

    // Scalar value under the last key line of `key` (int, unsigned, double, bool, string).
    // Leaves `out` untouched when the file or key is missing; false when the last
    // conversion failed.
    template <typename T>
    bool set(T& out, const std::string& key) const;

    // All tokens of the value line under the first key line of `key` (double). Empties
    // `out` once the file is open.
    template <typename T>
    bool set_vector(std::vector<T>& out, const std::string& key) const;

    // Appends one row per data line of the first block of `key` (symbol).
    template <typename T>
    bool set_vector_vector(std::vector<std::vector<T>>& out, const std::string& key) const;

    // Assigns row r of the first block of `key` to `out[r]`, column c under symbol c
    // (int or double values).
    template <typename V>
    bool set_map(std::map<int, std::map<symbol, V>>& out, const std::string& key) const;

    // True exactly when `s` begins with `prefix` (an empty prefix gives true).
    static bool strbeg(const std::string& s, const std::string& prefix);

    // The whitespace-separated tokens of one line, in order.
    static std::vector<std::string> cheap_tokenise(const std::string& line);
};
