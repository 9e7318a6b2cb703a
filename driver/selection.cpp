// The selector grammar: groups split at "|", parts at ":", each part a list of series
// indices or empty for every series.
#include "driver/selection.h"

#include <sstream>
#include <vector>

#include "foundation/scc_util.h"

namespace {

// Splits as successive reads up to `separator` do: every separator ends a piece, and the
// text after the last one is a piece only when it is not empty.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::istringstream in(text);
    for (std::string piece; std::getline(in, piece, separator);) pieces.push_back(piece);
    return pieces;
}

// The indices a part names: every series when it is empty, else its leading unsigned numbers
// below n, in the order read (reading stops at the first token that is not a number; a
// negative number wraps and is dropped with the other large ones).
std::vector<std::uint32_t> indices(const std::string& part, unsigned int n) {
    std::vector<std::uint32_t> out;
    if (part.empty()) {
        for (unsigned int i = 0; i < n; ++i) out.push_back(i);
        return out;
    }
    std::istringstream in(part);
    for (unsigned int i; in >> i;)
        if (i < n) out.push_back(i);
    return out;
}

}  // namespace

std::string _STRING_PROC_::trim(std::string const& s, std::string const& chars) {
    return SCC_UTIL__::trim(s, chars);
}

keymap_t _STRING_PROC_::process_key_string_(std::string key, unsigned int n, bool include_self) {
    keymap_t keymap;
    for (const std::string& group : split(key, '|')) {
        const std::vector<std::string> parts = split(trim(group, " "), ':');
        const std::string sources = parts.size() > 0 ? trim(parts[0], " ") : "";
        const std::string targets = parts.size() > 1 ? trim(parts[1], " ") : "";
        const std::vector<std::uint32_t> from = indices(sources, n);
        for (std::uint32_t t : indices(targets, n))
            for (std::uint32_t s : from)
                if (s != t || include_self) keymap[t].insert(s);
    }
    return keymap;
}

namespace {

// What is wrong with one part's tokens over n series, or nothing.
std::optional<std::string> part_fault(const std::string& part, unsigned int n) {
    std::istringstream in(part);
    for (std::string token; in >> token;) {
        const bool digits = token.find_first_not_of("0123456789") == std::string::npos;
        if (!digits) return "'" + token + "' is not a series index";
        std::istringstream number(token);
        unsigned int i = 0;
        if (!(number >> i) || i >= n) return "series index " + token + " is past the kept series";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> selector_fault(const std::string& key, unsigned int n) {
    for (const std::string& group : split(key, '|')) {
        const std::vector<std::string> parts = split(_STRING_PROC_::trim(group, " "), ':');
        if (parts.size() > 2) return "the group '" + group + "' holds more than one ':'";
        for (const std::string& part : parts)
            if (std::optional<std::string> fault = part_fault(part, n)) return fault;
    }
    return std::nullopt;
}
