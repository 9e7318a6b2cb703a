// Keyed-block reader: line classification, token conversion and the four accessors.
#include "foundation/config.h"

#include <cstdint>
#include <locale>
#include <sstream>
#include <utility>

#include "foundation/config_lexer.h"

namespace {

// Longest leading part of `token` that forms a decimal floating-point number:
// sign, digits with an optional point and fraction, and a complete exponent.
std::string leading_decimal(const std::string& token) {
    std::size_t i = 0;
    const std::size_t n = token.size();
    auto digit = [&](std::size_t k) { return k < n && token[k] >= '0' && token[k] <= '9'; };
    if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
    std::size_t mantissa_digits = 0;
    while (digit(i)) ++i, ++mantissa_digits;
    if (i < n && token[i] == '.') {
        ++i;
        while (digit(i)) ++i, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return std::string();
    std::size_t end = i;
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (token[j] == '+' || token[j] == '-')) ++j;
        if (digit(j)) {
            while (digit(j)) ++j;
            end = j;
        }
    }
    return token.substr(0, end);
}

// Locale-independent formatted input of one value; false when it fails. The stream
// stops at the first character that cannot continue the number and sets the failed
// value (0, or the nearest limit on overflow).
template <typename T>
bool extract(const std::string& text, T& out) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> out;
    return !in.fail();
}

bool convert(const std::string& token, int& out) { return extract(token, out); }
bool convert(const std::string& token, unsigned int& out) { return extract(token, out); }
bool convert(const std::string& token, bool& out) { return extract(token, out); }

// Stream input of doubles fails on a dangling exponent ("1e"); cutting the token to
// its longest numeric part first keeps the leading number as for the integer types.
bool convert(const std::string& token, double& out) {
    const std::string number = leading_decimal(token);
    if (number.empty()) {
        out = 0.0;
        return false;
    }
    return extract(number, out);
}

bool convert(const std::string& token, std::string& out) {
    out = token;
    return true;
}

bool convert(const std::string& token, symbol& out) { return convert(token, out.value); }

// Line-by-line scanner over one open file with the line classes of the format. A stream
// (a pipe, a named pipe) is scanned from the bytes its first reader kept, so every key sees it
// whole. A read that fails ends the file; for an input the run named, `input_bytes` refuses it.
class block_scanner {
public:
    explicit block_scanner(const std::string& filename) : in_(filename) {}
    bool open() const { return in_.is_open(); }

    // Next line's tokens; false at the end of the file.
    bool next(std::vector<std::string>& tokens) {
        std::string_view line;
        if (!in_.next(line)) return false;
        tokens = config_lexer::tokenise(line);
        return true;
    }

    // Next line that is neither blank nor a comment line; false at the end of the file.
    bool next_significant(std::vector<std::string>& tokens) {
        while (next(tokens)) {
            if (!tokens.empty() && !config_lexer::is_comment_token(tokens.front())) return true;
        }
        return false;
    }

    // Advances past the next key line of `key_token`; false when there is none.
    bool find_key(const std::string& key_token) {
        std::vector<std::string> tokens;
        while (next(tokens)) {
            if (!tokens.empty() && tokens.front() == key_token) return true;
        }
        return false;
    }

    // Next data line of the current block; false at a hash line or the end of the file.
    bool next_row(std::vector<std::string>& tokens) {
        return next_significant(tokens) && !config_lexer::is_key_token(tokens.front());
    }

private:
    config_lexer::line_reader in_;
};

std::string key_token(const std::string& key) { return "#" + key; }

}  // namespace

CONFIG::CONFIG(std::string filename_) : filename(std::move(filename_)) {}

bool CONFIG::strbeg(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> CONFIG::cheap_tokenise(const std::string& line) {
    return config_lexer::tokenise(line);
}

// Every key line counts; the line consumed as a value is not examined as a key line.
template <typename T>
bool CONFIG::set(T& out, const std::string& key) const {
    block_scanner scan(filename);
    bool result = true;
    if (!scan.open()) return result;
    const std::string wanted = key_token(key);
    std::vector<std::string> tokens;
    while (scan.find_key(wanted)) {
        if (!scan.next_significant(tokens)) break;
        result = convert(tokens.front(), out);
    }
    return result;
}

template <typename T>
bool CONFIG::set_vector(std::vector<T>& out, const std::string& key) const {
    block_scanner scan(filename);
    bool result = true;
    if (!scan.open()) return result;
    out.clear();
    std::vector<std::string> tokens;
    if (!scan.find_key(key_token(key)) || !scan.next_significant(tokens)) return result;
    if (strbeg(tokens.front(), "#")) return result;
    out.reserve(tokens.size());
    for (const std::string& token : tokens) {
        T value{};
        result = convert(token, value);
        out.push_back(value);
    }
    return result;
}

template <typename T>
bool CONFIG::set_vector_vector(std::vector<std::vector<T>>& out, const std::string& key) const {
    block_scanner scan(filename);
    bool result = true;
    if (!scan.open() || !scan.find_key(key_token(key))) return result;
    std::vector<std::string> tokens;
    while (scan.next_row(tokens)) {
        std::vector<T> row(tokens.size());
        for (std::size_t c = 0; c < tokens.size(); ++c) result = convert(tokens[c], row[c]);
        out.push_back(std::move(row));
    }
    return result;
}

template <typename V>
bool CONFIG::set_map(std::map<int, std::map<symbol, V>>& out, const std::string& key) const {
    block_scanner scan(filename);
    bool result = true;
    if (!scan.open() || !scan.find_key(key_token(key))) return result;
    std::vector<std::string> tokens;
    for (int r = 0; scan.next_row(tokens); ++r) {
        std::map<symbol, V> row;
        for (std::size_t c = 0; c < tokens.size(); ++c) {
            V value{};
            result = convert(tokens[c], value);
            row.emplace_hint(row.end(), symbol(static_cast<std::uint32_t>(c)), value);
        }
        out[r] = std::move(row);
    }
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
