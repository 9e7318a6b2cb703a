// Keyed-block reader: the four accessors, each following its key by the format's rule.
#include "foundation/config.h"

#include <cstdint>
#include <utility>

#include "foundation/config_lexer.h"

namespace {

using config_lexer::read_value;
using config_lexer::read_values;

// Hands `take` the tokens of every line that `reading` reads of `key`, scanning the file from
// its first line until the accessor has read all it reads; false when the file cannot be
// opened. A stream (a pipe, a named pipe) is scanned from the bytes its first reader kept, so
// every key sees it whole. A read that fails ends the file; for an input the run named,
// `input_bytes` refuses it.
template <typename Take>
bool read_key(const std::string& filename, const std::string& key,
              config_lexer::key_reading reading, Take take) {
    config_lexer::line_reader in(filename);
    if (!in.is_open()) return false;
    config_lexer::key_follower follower(key, reading);
    for (std::string_view line; !follower.done() && in.next(line);) {
        const config_lexer::line_part part = follower.next(config_lexer::first_token(line));
        if (part == config_lexer::line_part::value_line || part == config_lexer::line_part::row)
            take(config_lexer::tokenise(line));
    }
    return true;
}

}  // namespace

CONFIG::CONFIG(std::string filename_) : filename(std::move(filename_)) {}

bool CONFIG::strbeg(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> CONFIG::cheap_tokenise(const std::string& line) {
    return config_lexer::tokenise(line);
}

template <typename T>
bool CONFIG::set(T& out, const std::string& key) const {
    bool result = true;
    read_key(
        filename, key, config_lexer::key_reading::last_value,
        [&](const std::vector<std::string>& tokens) { result = read_value(tokens.front(), out); });
    return result;
}

template <typename T>
bool CONFIG::set_vector(std::vector<T>& out, const std::string& key) const {
    bool result = true;
    std::vector<T> list;
    if (read_key(
            filename, key, config_lexer::key_reading::first_value,
            [&](const std::vector<std::string>& tokens) { result = read_values(tokens, list); }))
        out = std::move(list);
    return result;
}

template <typename T>
bool CONFIG::set_vector_vector(std::vector<std::vector<T>>& out, const std::string& key) const {
    bool result = true;
    read_key(filename, key, config_lexer::key_reading::first_rows,
             [&](const std::vector<std::string>& tokens) {
                 result = read_values(tokens, out.emplace_back());
             });
    return result;
}

template <typename V>
bool CONFIG::set_map(std::map<int, std::map<symbol, V>>& out, const std::string& key) const {
    bool result = true;
    int r = 0;
    read_key(filename, key, config_lexer::key_reading::first_rows,
             [&](const std::vector<std::string>& tokens) {
                 std::map<symbol, V> row;
                 for (std::size_t c = 0; c < tokens.size(); ++c)
                     result = read_value(tokens[c], row[symbol(static_cast<std::uint32_t>(c))]);
                 out[r++] = std::move(row);
             });
    return result;
}

// The instances the system uses.
template bool CONFIG::set<int>(int&, const std::string&) const;
template bool CONFIG::set<unsigned int>(unsigned int&, const std::string&) const;
template bool CONFIG::set<double>(double&, const std::string&) const;
template bool CONFIG::set<bool>(bool&, const std::string&) const;
template bool CONFIG::set<std::string>(std::string&, const std::string&) const;
template bool CONFIG::set_vector<double>(std::vector<double>&, const std::string&) const;
template bool CONFIG::set_vector_vector<symbol>(std::vector<std::vector<symbol>>&,
                                                const std::string&) const;
template bool CONFIG::set_map<int>(std::map<int, std::map<symbol, int>>&, const std::string&) const;
template bool CONFIG::set_map<double>(std::map<int, std::map<symbol, double>>&,
                                      const std::string&) const;
