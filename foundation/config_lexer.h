// The configuration format, shared by every reader of keyed files (the configuration file, the
// drawing style file, the text model file): a file's lines in order, each split into
// blank-separated tokens; the UTF-8 byte-order mark that some editors write at the start of a
// text file, which is no part of the first line of any input; the one rule of which line is a
// key's key line and which its value line; and how a token reads as a value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/input_bytes.h"
#include "foundation/symbol.h"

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

// How an accessor follows its key through a file: the value line under every key line, the
// last one winning (`set`); the value line under the first key line, which a hash line cannot
// be (`set_vector`); or the data lines of the first block (`set_vector_vector`, `set_map`).
enum class key_reading { last_value, first_value, first_rows };

// What one line of a file is to one key.
enum class line_part {
    none,        // a blank or comment line, or a line the key does not read
    key_line,    // a key line of the key that the accessor reads
    value_line,  // the value line of the key line before it
    row,         // a data line of the first block
    later_key,   // a key line of the key after the accessor has read all it reads
};

// The format's rule, fed a file's lines in order, each by its first token: the key line "#KEY"
// (a whole token), its value line (the next line that is neither blank nor a comment line,
// whatever it holds, and never itself a key line then), and a block's rows up to the next hash
// line. Every reader of keyed files follows its keys by it.
class key_follower {
public:
    key_follower(std::string_view key, key_reading reading)
        : key_line_("#" + std::string(key)), reading_(reading) {}
    // The part the next line plays, given its first token (empty for a blank line).
    line_part next(std::string_view first);
    // True once the accessor has read all it reads: no later line gives it anything.
    bool done() const { return done_; }

private:
    std::string key_line_;
    key_reading reading_;
    bool after_key_ = false;
    bool done_ = false;
};

// A token read as a value, as every reader of keyed files reads it: a number is the longest
// number the token begins with, read locale-independently (base 10, a full stop as the point);
// an unsigned takes a minus sign modulo 2^32, a bool is 0 or 1, a string the whole token. False
// when no number begins the token or it is out of range; the value is then 0, false or the
// nearest limit.
bool read_value(const std::string& token, int& out);
bool read_value(const std::string& token, unsigned& out);
bool read_value(const std::string& token, bool& out);
bool read_value(const std::string& token, double& out);
bool read_value(const std::string& token, std::string& out);
bool read_value(const std::string& token, symbol& out);

// Every token of a line read as a value, in order; false when the last conversion failed.
template <typename T>
bool read_values(const std::vector<std::string>& tokens, std::vector<T>& out) {
    out.assign(tokens.size(), T{});
    bool result = true;
    for (std::size_t i = 0; i < tokens.size(); ++i) result = read_value(tokens[i], out[i]);
    return result;
}

// The length of the number that `token` begins with: a sign and digits, and with `fraction` a
// point with a fraction and a complete exponent; 0 for none.
std::size_t number_length(std::string_view token, bool fraction);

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
