// The selector grammar: groups split at "|", parts at ":", each part a list of series
// indices or empty for every series.
#include "driver/selection.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <sstream>
#include <vector>

#include "foundation/scc_util.h"
#include "foundation/tool_messages.h"

namespace {

// Splits as successive reads up to `separator` do: every separator ends a piece, and the
// text after the last one is a piece only when it is not empty.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::istringstream in(text);
    for (std::string piece; std::getline(in, piece, separator);) pieces.push_back(piece);
    return pieces;
}

// The whitespace characters, of which only the blank is trimmed.
constexpr const char* whitespace = " \t\n\r\v\f";

// The parts of a group, each without its leading and trailing blanks.
std::vector<std::string> group_parts(const std::string& group) {
    std::vector<std::string> parts = split(_STRING_PROC_::trim(group, " "), ':');
    for (std::string& part : parts) part = _STRING_PROC_::trim(part, " ");
    return parts;
}

// The series one part of a group names: every series, or those listed.
struct part {
    bool every = false;
    std::vector<std::uint32_t> listed;  // ascending, each once

    bool holds(std::uint32_t i) const {
        return every || std::binary_search(listed.begin(), listed.end(), i);
    }
};

// The series `p` names over n series, ascending.
std::vector<std::uint32_t> members(const part& p, unsigned int n) {
    if (!p.every) return p.listed;
    std::vector<std::uint32_t> all(n);
    std::iota(all.begin(), all.end(), 0u);
    return all;
}

// One "sources : targets" group.
struct group {
    part sources, targets;
};

// The indices a part lists are its leading unsigned numbers below n (a negative number
// wraps and is dropped with the other large ones).
part read_part(const std::string& text, unsigned int n) {
    part p{text.empty(), {}};
    std::istringstream in(text);
    for (unsigned int i; in >> i;)
        if (i < n) p.listed.push_back(i);
    std::sort(p.listed.begin(), p.listed.end());
    p.listed.erase(std::unique(p.listed.begin(), p.listed.end()), p.listed.end());
    return p;
}

// The groups of `key`, read as process_key_string_ reads them.
std::vector<group> read_groups(const std::string& key, unsigned int n) {
    std::vector<group> groups;
    for (const std::string& text : split(key, '|')) {
        std::vector<std::string> parts = group_parts(text);
        parts.resize(2);  // a missing part is empty; a third is ignored
        groups.push_back({read_part(parts[0], n), read_part(parts[1], n)});
    }
    return groups;
}

// The n targets in classes: targets of one class are named by the same groups.
std::vector<std::vector<std::uint32_t>> target_classes(const std::vector<group>& groups,
                                                       unsigned int n) {
    constexpr std::uint32_t unset = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> of(n, 0);
    std::uint32_t classes = n == 0 ? 0 : 1;
    for (const group& g : groups) {
        if (g.targets.every) continue;
        std::vector<std::uint32_t> renumbered(2 * std::size_t{classes}, unset);
        classes = 0;
        for (unsigned int t = 0; t < n; ++t) {
            std::uint32_t& c = renumbered[2 * std::size_t{of[t]} + g.targets.holds(t)];
            if (c == unset) c = classes++;
            of[t] = c;
        }
    }
    std::vector<std::vector<std::uint32_t>> members(classes);
    for (unsigned int t = 0; t < n; ++t) members[of[t]].push_back(t);
    return members;
}

// "a tab", "tabs", "a line break", … for the whitespace character c, once or `count` times.
std::string whitespace_named(char c, std::size_t count) {
    const char* name = c == '\t'   ? "tab"
                       : c == '\n' ? "line break"
                       : c == '\r' ? "carriage return"
                       : c == '\v' ? "vertical tab"
                                   : "form feed";
    return count == 1 ? std::string("a ") + name : std::string(name) + "s";
}

// What a part of whitespace other than blanks holds: trimming leaves it, so it reads as no
// series. Else nothing.
std::optional<std::string> whitespace_only(std::string part) {
    if (part.find_first_not_of(whitespace) != std::string::npos) return std::nullopt;
    part.erase(std::remove(part.begin(), part.end(), ' '), part.end());
    if (part.empty()) return std::nullopt;
    if (part.find_first_not_of(part[0]) != std::string::npos) return "whitespace other than blanks";
    return whitespace_named(part[0], part.size());
}

// A line break with text after it: the selector reads as one line, so the text of the
// next line runs into the group before.
std::optional<std::string> line_break_fault(const std::string& key) {
    const std::size_t at = key.find_first_of("\n\r");
    if (at == std::string::npos || key.find_first_not_of(whitespace, at + 1) == std::string::npos)
        return std::nullopt;
    return "the selection holds " + whitespace_named(key[at], 1) + "; separate groups with '|'";
}

// What is wrong with one part's tokens over n series, or nothing.
std::optional<std::string> part_fault(const std::string& part, unsigned int n) {
    std::istringstream in(part);
    for (std::string token; in >> token;) {
        // An unsigned read takes one plus sign before the digits, so "+1" is index 1.
        const std::size_t first_digit = token[0] == '+' ? 1 : 0;
        const bool digits = token.size() > first_digit &&
                            token.find_first_not_of("0123456789", first_digit) == std::string::npos;
        if (!digits) return "'" + printable_selection(token) + "' is not a series index";
        // A number too large for an index saturates, past every kept series too.
        if (std::strtoull(token.c_str(), nullptr, 10) >= n)
            return "series index " + token + " is past the kept series";
    }
    return std::nullopt;
}

}  // namespace

std::uint64_t selected_pair_count(const std::string& key, unsigned int n, bool include_self) {
    const std::vector<group> groups = read_groups(key, n);
    std::vector<char> is_source(n, 0);  // the sources of the class being counted
    std::uint64_t pairs = 0;
    for (const std::vector<std::uint32_t>& targets : target_classes(groups, n)) {
        bool every = false;
        std::vector<std::uint32_t> sources;
        for (const group& g : groups) {
            if (!g.targets.holds(targets.front())) continue;
            every = every || g.sources.every;
            for (const std::uint32_t s : g.sources.listed)
                if (!is_source[s]) {
                    is_source[s] = 1;
                    sources.push_back(s);
                }
        }
        const std::uint64_t count = every ? n : sources.size();
        for (const std::uint32_t t : targets)
            pairs += count - (!include_self && (every || is_source[t]) ? 1 : 0);
        for (const std::uint32_t s : sources) is_source[s] = 0;
    }
    return pairs;
}

std::string _STRING_PROC_::trim(std::string const& s, std::string const& chars) {
    return SCC_UTIL__::trim(s, chars);
}

keymap_t _STRING_PROC_::process_key_string_(std::string key, unsigned int n, bool include_self) {
    keymap_t keymap;
    for (const group& g : read_groups(key, n)) {
        const std::vector<std::uint32_t> from = members(g.sources, n);
        for (std::uint32_t t : members(g.targets, n))
            for (std::uint32_t s : from)
                if (s != t || include_self) keymap[t].insert(s);
    }
    return keymap;
}

std::string printable_selection(const std::string& text) {
    // The escapes of a quoted value, with its backslashes doubled first and without its quotes.
    std::string doubled;
    for (const char c : text) doubled += c == '\\' ? "\\\\" : std::string(1, c);
    const std::string quoted = tool_messages::quoted(doubled);
    return quoted.substr(1, quoted.size() - 2);
}

std::optional<std::string> selector_fault(const std::string& key, unsigned int n) {
    if (std::optional<std::string> fault = line_break_fault(key)) return fault;
    for (const std::string& group : split(key, '|')) {
        const std::vector<std::string> parts = group_parts(group);
        const std::string quoted = "'" + printable_selection(group) + "'";
        if (parts.size() > 2) return "the group " + quoted + " holds more than one ':'";
        for (std::size_t p = 0; p < parts.size(); ++p) {
            if (const std::optional<std::string> held = whitespace_only(parts[p]))
                return (p == 0 ? "the sources part of " : "the targets part of ") + quoted +
                       " holds only " + *held +
                       ", which reads as no series (only blanks make a part empty)";
            if (std::optional<std::string> fault = part_fault(parts[p], n)) return fault;
        }
    }
    return std::nullopt;
}

std::optional<std::string> empty_group_note(const std::string& key) {
    const std::vector<std::string> groups = split(key, '|');
    std::size_t empty = groups.size();  // the first empty group
    bool other = false;                 // a group that is not empty
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!_STRING_PROC_::trim(groups[g], " ").empty())
            other = true;
        else if (empty == groups.size())
            empty = g;
    }
    if (!other || empty == groups.size()) return std::nullopt;
    const char* where = empty == 0                   ? "before the first '|'"
                        : empty + 1 == groups.size() ? "after the last '|'"
                                                     : "between '|' and '|'";
    return std::string("the empty group ") + where + " selects every pair";
}
