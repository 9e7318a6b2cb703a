// The lexer of the configuration format, shared by every reader of keyed files (the
// configuration file, the drawing style file, the text model file): a file's lines in order,
// each split into blank-separated tokens, and the UTF-8 byte-order mark that some editors
// write at the start of a text file, which is no part of the first line of any input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/input_bytes.h"

namespace config_lexer {

// The UTF-8 byte-order mark.
inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Steps over a byte-order mark at the start of a file read in pieces of any size, also one
// split across pieces. Bytes that begin like the mark but turn out to be data are handed
// back as the start of the first line. Every reader of input files skips the mark by it.
class leading_mark {
public:
    // True once the start of the file is decided; `skip` is then no longer needed.
    bool settled() const { return settled_; }
    // Steps `p` over the bytes of the mark at the front of [p, end); once a byte shows that
    // the file has no mark, appends the bytes taken so far to `line`.
    void skip(const char*& p, const char* end, std::string& line);
    // At the end of the file: the bytes of an unfinished mark are data, appended to `line`.
    void finish(std::string& line);

private:
    std::size_t matched_ = 0;
    bool settled_ = false;
};

// The blanks that separate tokens: space, tab, line end, carriage return, vertical tab, form
// feed.
inline constexpr std::string_view blanks = " \t\n\r\v\f";

// The tokens of one line, in order.
std::vector<std::string> tokenise(std::string_view line);
// The first token of a line; empty for none.
std::string_view first_token(std::string_view line);

// A key line starts with a token "#KEY"; a comment line with a token beginning with "%".
inline bool is_key_token(std::string_view token) { return !token.empty() && token[0] == '#'; }
inline bool is_comment_token(std::string_view token) { return !token.empty() && token[0] == '%'; }
// A line that counts: it holds a token and is no comment line.
inline bool is_significant(std::string_view first) {
    return !first.empty() && !is_comment_token(first);
}

// The lines of one file, read once through `input_bytes::source`, each without its line end.
class line_reader {
public:
    explicit line_reader(const std::string& path,
                         std::size_t max_line_bytes = input_bytes::default_max_line_bytes)
        : in_(path, max_line_bytes) {}
    bool is_open() const { return in_.is_open(); }
    // The errno of a failed open or read; 0 when none failed.
    int error() const { return in_.error(); }
    // The next line; false at the end of the file. It stays valid until the next call.
    bool next(std::string_view& line);

private:
    input_bytes::source in_;
    std::string line_;
    bool first_ = true;
};

}  // namespace config_lexer
