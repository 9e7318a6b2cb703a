// Tokens of a line, the byte-order mark at the start of a file, the lines of a file, the lines
// a key reads and the values of tokens.
#include "foundation/config_lexer.h"

#include <algorithm>
#include <locale>
#include <sstream>

namespace config_lexer {

void leading_mark::skip(const char*& p, const char* end, std::string& line) {
    while (p < end && matched_ < byte_order_mark.size() && *p == byte_order_mark[matched_]) {
        ++p;
        ++matched_;
    }
    if (matched_ == byte_order_mark.size()) {
        settled_ = true;
    } else if (p < end) {
        line.append(byte_order_mark.data(), matched_);
        settled_ = true;
    }
}

void leading_mark::finish(std::string& line) {
    if (!settled_) line.append(byte_order_mark.data(), matched_);
    settled_ = true;
}

std::vector<std::string> tokenise(std::string_view line) {
    std::vector<std::string> tokens;
    for (std::size_t start = line.find_first_not_of(blanks); start != std::string_view::npos;) {
        const std::size_t end = std::min(line.find_first_of(blanks, start), line.size());
        tokens.emplace_back(line.substr(start, end - start));
        start = line.find_first_not_of(blanks, end);
    }
    return tokens;
}

std::string_view first_token(std::string_view line) {
    const std::size_t start = line.find_first_not_of(blanks);
    if (start == std::string_view::npos) return {};
    return line.substr(start, line.find_first_of(blanks, start) - start);
}

line_part key_follower::next(std::string_view first) {
    if (!is_significant(first)) return line_part::none;
    if (done_) return first == key_line_ ? line_part::later_key : line_part::none;
    if (!after_key_) {
        after_key_ = first == key_line_;
        return after_key_ ? line_part::key_line : line_part::none;
    }
    if (reading_ == key_reading::last_value) {
        after_key_ = false;
        return line_part::value_line;
    }
    // A hash line ends a block, and is no list's value line.
    if (is_key_token(first)) {
        done_ = true;
        return next(first);
    }
    done_ = reading_ == key_reading::first_value;
    return done_ ? line_part::value_line : line_part::row;
}

namespace {

// Locale-independent formatted input of one value; false when it fails. The stream stops at
// the first character that cannot continue the number and sets the failed value (0, or the
// nearest limit on overflow).
template <typename T>
bool extract(const std::string& text, T& out) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> out;
    return !in.fail();
}

}  // namespace

bool read_value(const std::string& token, int& out) { return extract(token, out); }
bool read_value(const std::string& token, unsigned& out) { return extract(token, out); }
bool read_value(const std::string& token, bool& out) { return extract(token, out); }

// Stream input of doubles fails on a dangling exponent ("1e"); cutting the token to its
// longest number first keeps the leading number as for the integer types.
bool read_value(const std::string& token, double& out) {
    const std::size_t length = number_length(token, true);
    out = 0.0;
    return length > 0 && extract(token.substr(0, length), out);
}

bool read_value(const std::string& token, std::string& out) {
    out = token;
    return true;
}

bool read_value(const std::string& token, symbol& out) { return read_value(token, out.value); }

std::size_t number_length(std::string_view t, bool fraction) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i - start;
    };
    const auto skip = [&](char a, char b) {
        if (i < t.size() && (t[i] == a || t[i] == b)) ++i;
    };
    skip('+', '-');
    std::size_t mantissa = digits();
    if (fraction && i < t.size() && t[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return 0;
    const std::size_t end = i;
    if (!fraction || i == t.size() || (t[i] != 'e' && t[i] != 'E')) return end;
    ++i;
    skip('+', '-');
    return digits() > 0 ? i : end;
}

bool line_reader::next(std::string_view& line) {
    if (!std::getline(in_.stream(), line_)) return false;
    if (first_ && line_.compare(0, byte_order_mark.size(), byte_order_mark) == 0)
        line_.erase(0, byte_order_mark.size());
    first_ = false;
    line = line_;
    return true;
}

}  // namespace config_lexer
