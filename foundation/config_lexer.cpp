// Tokens of a line, the byte-order mark at the start of a file, and the lines of a file.
#include "foundation/config_lexer.h"

#include <algorithm>
#include <istream>
#include <utility>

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

bool line_reader::next(std::string_view& line) {
    if (!std::getline(in_.stream(), line_)) return false;
    if (first_) {
        first_ = false;
        std::string text;
        const char* p = line_.data();
        const char* const end = p + line_.size();
        leading_mark mark;
        mark.skip(p, end, text);
        mark.finish(text);
        text.append(p, end);
        line_ = std::move(text);
    }
    line = line_;
    return true;
}

}  // namespace config_lexer
