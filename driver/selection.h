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
    // `s` without the leading and trailing characters that are in `chars` ("" when none is
    // left).
    static std::string trim(std::string const& s, std::string const& chars);

    // The keymap that `key` selects over `n` kept series. Groups are separated by "|", each
    // "sources : targets"; an empty part means every series; a pair of one series with itself
    // is kept only with `include_self`.
    static keymap_t process_key_string_(std::string key, unsigned int n, bool include_self);
};

// What in `key` the grammar would pass over without a word, over `n` kept series: a token
// that is not a series index, an index of n or more, or a group with a second ":". Nothing
// when every token names a kept series.
std::optional<std::string> selector_fault(const std::string& key, unsigned int n);
