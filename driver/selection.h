// The selector grammar: `_STRING_PROC_::process_key_string_` turns a selector string such as
// "2 3 : 4 | :5|4:" into the map from each target series to the set of its source series.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

// Target index -> ordered set of its source indices (positions in the kept-series list).
using keymap_t = std::map<std::uint32_t, std::set<std::uint32_t>>;

struct _STRING_PROC_ {
    // `s` without the leading and trailing characters that are in `chars`.
    static std::string trim(std::string const& s, std::string const& chars);

    // The keymap that `key` selects over `n` kept series: groups "sources : targets" split at
    // "|", an empty part for every series, a series with itself only with `include_self`.
    static keymap_t process_key_string_(std::string key, unsigned int n, bool include_self);
};

// Number of pairs process_key_string_ makes, counted without making them (each class of
// targets the same groups name once): time about groups × n, memory linear in n and key.
std::uint64_t selected_pair_count(const std::string& key, unsigned int n, bool include_self);

// What in `key` the grammar would pass over without a word, over `n` kept series.
std::optional<std::string> selector_fault(const std::string& key, unsigned int n);

// The note that an empty group among others selects every pair, which "0:1||2:0" hardly means.
std::optional<std::string> empty_group_note(const std::string& key);

// `text` for a message on one line, control characters and backslashes escaped.
std::string printable_selection(const std::string& text);
