// The three file constructors of the data-file reader, its accessors, and the field
// reading that every data-file reader shares.
#include "input/data_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/tool_messages.h"

namespace data_file {
namespace {

// The limits in force; changed only through `scoped_read_limits`.
read_limits active_limits = default_read_limits;

// Blank lines a message lists by number before it only counts the rest.
constexpr std::size_t listed_blank_lines = 10;

// Length of the text that formatted input of a double gathers from the start of `text`:
// an optional sign, digits with at most one decimal point, then an exponent mark (only
// after a digit) with an optional sign and digits. Whether that text is a number is decided
// by the conversion afterwards.
std::size_t float_text_length(std::string_view text) {
    // Scans like formatted input: "-1.5e+3x" gives 7 (sign, digits, point, digit, exponent mark
    // with its sign, digit), stopping at "x"; "1.5.3" stops at the second point with 3, and "1e"
    // gives 2 although no exponent digits follow.
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    bool mantissa = false, point = false, exponent = false;
    while (i < n) {
        const char c = text[i];
        if (is_digit(c)) {
            mantissa = true;
        } else if (c == '.' && !point && !exponent) {
            point = true;
        } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
            exponent = true;
            // The exponent's sign is consumed here and the shared increment below steps past it,
            // so "e+" takes two characters in one pass.
            if (i + 1 < n && (text[i + 1] == '+' || text[i + 1] == '-')) ++i;
        } else {
            break;
        }
        ++i;
    }
    return i;
}

// Converts the gathered text as strtod does on it; false when the text is not a whole
// number or overflows a double (an underflow keeps the rounded value).
bool convert_double(std::string_view text, double& x) {
    // from_chars rejects a leading plus sign that strtod accepts, so it is dropped first; a lone
    // "+" then becomes empty and is refused below.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, x, std::chars_format::general);
    // The gathered text must convert through to its end: "1e" parses only "1" and fails here;
    // empty text leaves end equal to last, hence the explicit empty test.
    if (end != last || text.empty()) return false;
    if (error == std::errc()) return true;
    // On result_out_of_range from_chars leaves x untouched and does not say which way the value
    // failed, so strtod decides: an infinite result is an overflow and refused, a tiny or zero
    // result is an underflow and kept.
    if (error != std::errc::result_out_of_range) return false;
    const std::string copy(text);  // rare: let strtod tell underflow from overflow
    const double value = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(value)) return false;
    x = value;
    return true;
}

}  // namespace

// Escapes each byte outside 0x20 to 0x7e, and the backslash itself, so an escape in the output is
// never ambiguous: a tab becomes "\x09", a backslash "\x5c".
std::string printable(std::string_view text) {
    constexpr std::size_t shown = 40;
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text.substr(0, shown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    if (text.size() > shown) out += "...";
    return out;
}

void line_scanner::skip_blanks() {
    while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
    // The read begins here, after its blanks; last_field and last_field_column are measured from
    // this point.
    field_start_ = pos_;
}

bool line_scanner::next_double(double& x) {
    skip_blanks();
    const std::size_t length = float_text_length(line_.substr(pos_));
    const std::string_view text = line_.substr(pos_, length);
    // The cursor moves past the gathered text even when the read fails, so after "2x" under the
    // whole-field rule it stands at "x" while last_field still shows "2x".
    pos_ += length;
    // Under the whole-field rule the conversion is skipped when the number does not end its field.
    return takes_number_ending_at(pos_) && convert_double(text, x);
}

unsigned_field line_scanner::next_unsigned(std::uint32_t& v) {
    skip_blanks();
    std::size_t i = pos_;
    bool negative = false;
    // A sign alone is no number: for "-x" the cursor moves past the minus and not_a_number
    // follows.
    if (i < line_.size() && (line_[i] == '+' || line_[i] == '-')) negative = line_[i++] == '-';
    std::uint64_t value = 0;
    bool digits = false, overflow = false;
    for (; i < line_.size() && is_digit(line_[i]); ++i) {
        digits = true;
        value = value * 10 + static_cast<std::uint64_t>(line_[i] - '0');
        // The value is held at 2^32 − 1 once it exceeds it, so further digits cannot overflow the
        // 64-bit sum: "4294967296" sets overflow at its last digit.
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            overflow = true;
            value = std::numeric_limits<std::uint32_t>::max();
        }
    }
    if (!digits) {
        pos_ = i;
        return unsigned_field::not_a_number;
    }
    // Unlike a missing number, these failures leave the cursor at the field's start, so
    // current_field shows the whole field in the symbolic message.
    if (!takes_number_ending_at(i)) return unsigned_field::not_a_number;
    // "-0" passes as 0; any other negative value is out of range.
    if (overflow || (negative && value != 0)) return unsigned_field::out_of_range;
    pos_ = i;
    v = static_cast<std::uint32_t>(value);
    return unsigned_field::ok;
}

bool line_scanner::next_word(std::string_view& word) {
    skip_blanks();
    const std::size_t start = pos_;
    while (pos_ < line_.size() && !is_blank(line_[pos_])) ++pos_;
    word = line_.substr(start, pos_ - start);
    // Fails only when nothing but blanks remains; the word is then empty.
    return pos_ > start;
}

// Counts blank-to-field transitions without moving the cursor: "  a bc " gives 2.
std::size_t line_scanner::fields_left() const {
    std::size_t fields = 0;
    bool in_field = false;
    for (std::size_t i = pos_; i < line_.size(); ++i) {
        const bool blank = is_blank(line_[i]);
        fields += !blank && !in_field;
        in_field = !blank;
    }
    return fields;
}

// An empty line counts as blank.
bool line_scanner::blank() const { return std::all_of(line_.begin(), line_.end(), is_blank); }

std::string_view line_scanner::last_field() const {
    std::size_t end = field_start_;
    while (end < line_.size() && !is_blank(line_[end])) ++end;
    // Empty when the last read met the line end, since field_start_ then equals the line size.
    return line_.substr(field_start_, end - field_start_);
}

std::string_view line_scanner::current_field() const {
    std::size_t start = pos_;
    while (start < line_.size() && is_blank(line_[start])) ++start;
    std::size_t end = start;
    while (end < line_.size() && !is_blank(line_[end])) ++end;
    return line_.substr(start, end - start);
}

bool per_variable_partition_values::next(line_scanner& fields, std::size_t variable, symbol& out) {
    double x;
    // The value is read before the partition check, so a variable without an entry still consumes
    // its field; read_columns counts that field with its "+ 1".
    if (!fields.next_double(x)) return false;
    if (variable >= partitions_.size()) {
        lacking_ = true;
        return false;
    }
    out = symbol(quantise(x, partitions_[variable]));
    return true;
}

bool symbolic_values::next(line_scanner& fields, std::size_t, symbol& out) const {
    std::uint32_t v;
    switch (fields.next_unsigned(v)) {
        case unsigned_field::ok:
            out = symbol(v);
            return true;
        case unsigned_field::out_of_range:
            // Only a reader made with a file name reports here; the data_reader constructor uses
            // the unnamed form, leaving messages to the caller.
            if (reports_)
                tool_messages::notice(
                    filename_ + ":" + std::to_string(fields.line_index() + 1) +
                    ": symbolic value " +
                    tool_messages::quoted(std::string(fields.current_field())) +
                    " is not an unsigned 32-bit number; the rest of the line is ignored");
            return false;
        case unsigned_field::not_a_number:
            break;
    }
    return false;
}

std::string not_value_text(const std::string& filename, const line_scanner& fields,
                           const char* kind, const char* expected) {
    // Line indices are 0-based, messages 1-based.
    return filename + ":" + std::to_string(fields.line_index() + 1) + ": " + kind + " " +
           tool_messages::quoted(printable(fields.last_field())) + " is not " + expected;
}

void report_cut(const std::string& filename, const line_scanner& fields, std::size_t kept,
                const char* kind, const char* expected) {
    tool_messages::notice(not_value_text(filename, fields, kind, expected) +
                          "; the rest of the line is ignored (character " +
                          std::to_string(fields.last_field_column()) + ", " + std::to_string(kept) +
                          (kept == 1 ? " value" : " values") + " kept)");
}

void series_count::note_blank(std::size_t line_index) {
    // Every blank line is counted but only the first ten are listed: with 13 blank lines the
    // message lists ten and adds "3 more".
    if (blank_lines.size() < listed_blank_lines) blank_lines.push_back(line_index);
    ++blank_count;
}

std::size_t count_values(line_scanner& fields) {
    std::size_t n = 0;
    // Consumes fields until the first that is no number; values are counted, not stored.
    for (double x; fields.next_double(x);) ++n;
    return n;
}

std::size_t fields_from_last(const line_scanner& fields) {
    const std::string_view last = fields.last_field();
    const std::string_view rest = fields.rest();
    const char* const end = rest.data() + rest.size();
    // last_field and rest are views into the same line, so the span from the failed field to the
    // line end is valid: for "1 2 x 4" it is "x 4", which has 2 fields.
    return line_scanner(std::string_view(last.data(), end - last.data()), 0).fields_left();
}

namespace {

// "1 row kept", "2 rows kept".
std::string rows_kept(std::size_t rows) {
    return std::to_string(rows) + (rows == 1 ? " row kept" : " rows kept");
}

}  // namespace

void report_row_cut(const std::string& filename, const line_scanner& fields, std::size_t rows,
                    const char* kind, const char* expected) {
    tool_messages::notice(not_value_text(filename, fields, kind, expected) +
                          "; every series is cut here (character " +
                          std::to_string(fields.last_field_column()) + ", " + rows_kept(rows) +
                          ")");
}

void report_row_width(const std::string& filename, std::size_t line_index, std::size_t fields,
                      std::size_t width, std::size_t rows) {
    tool_messages::notice(filename + ":" + std::to_string(line_index + 1) + ": " +
                          std::to_string(fields) + (fields == 1 ? " field" : " fields") +
                          " where the first row has " + std::to_string(width) +
                          "; every series is cut here (" + rows_kept(rows) + ")");
}

void report_header_row(const std::string& filename, const line_scanner& fields, const char* kind,
                       const char* expected) {
    tool_messages::notice(not_value_text(filename, fields, kind, expected) +
                          ": the first row holds no value, so it is read as column names and "
                          "skipped");
}

void refuse_partition_list(const std::string& filename, bool across, std::size_t partitions,
                           const series_count& count) {
    // The standard-output line comes before the standard-error message and the exit.
    std::cout << "PARTITION VEC TOO SMALL" << std::endl;
    std::ostringstream message;
    message << filename << ": " << count.series << " series in the data file, " << partitions
            << (partitions == 1 ? " line" : " lines") << " in the partition file";
    if (!across) {
        // first_uncovered_line is 0-based.
        message << "; line " << count.first_uncovered_line + 1 << " is the first with more than "
                << partitions << (partitions == 1 ? " value" : " values");
    } else if (count.blank_count > 0) {
        message << "; empty series (blank " << (count.blank_count == 1 ? "line" : "lines")
                << "): line";
        if (count.blank_count > 1) message << "s";
        std::vector<std::string> lines;
        for (const std::size_t line : count.blank_lines) lines.push_back(std::to_string(line + 1));
        // Lines beyond the listed ones are given as a count, e.g. "3 more".
        if (count.blank_count > count.blank_lines.size())
            lines.push_back(std::to_string(count.blank_count - count.blank_lines.size()) + " more");
        message << ' ' << tool_messages::joined(lines);
    }
    tool_messages::refusal(message.str());
    // Never returns, as the declaration promises; callers rely on that after their loops.
    std::exit(1);
}

read_limits current_read_limits() { return active_limits; }

// Saves the limits in force and restores them on destruction, so nested scopes unwind in reverse:
// in the data-reader fuzz harness the one-chunk scope restores the small-chunk limits, and that
// scope then restores the defaults.
scoped_read_limits::scoped_read_limits(read_limits limits) : previous_(active_limits) {
    active_limits = limits;
}

scoped_read_limits::~scoped_read_limits() { active_limits = previous_; }

}  // namespace data_file

data_reader::data_reader(std::string filename, std::string orientation,
                         std::vector<std::vector<double>> partitions, std::uint32_t data_length,
                         bool names)
    : socket_mode(false), server(nullptr) {
    // The value policy lives only for the read; read_file fills data and keys_ directly.
    data_file::per_variable_partition_values values(std::move(partitions));
    data_file::read_file(filename, orientation, values, data_length, names, data, keys_);
}

data_reader::data_reader(std::string filename, std::string orientation,
                         std::vector<double> partition, std::uint32_t data_length, bool names,
                         bool use_derivative)
    : socket_mode(false), server(nullptr) {
    // With use_derivative each variable is differenced from its own previous value, starting at 0.
    data_file::common_partition_values values(std::move(partition), use_derivative);
    data_file::read_file(filename, orientation, values, data_length, names, data, keys_);
}

data_reader::data_reader(std::string filename, std::string orientation, std::uint32_t data_length,
                         bool names)
    : socket_mode(false), server(nullptr) {
    // Made without a file name, so values out of range are reported by the line readers as cut
    // lines, not by the policy.
    data_file::symbolic_values values;
    data_file::read_file(filename, orientation, values, data_length, names, data, keys_);
}

std::vector<Symbolic_string_> data_reader::getsymbolic_string_vector() const {
    std::vector<Symbolic_string_> streams;
    streams.reserve(data.size());
    // One stream per entry of data, in variable order; an empty data gives an empty vector.
    for (const std::vector<symbol>& variable : data) streams.emplace_back(variable);
    return streams;
}

std::map<std::string, int> data_reader::keys() {
    // Filled only when no names were read; a reader without names and without variables stays
    // empty and returns an empty map.
    if (keys_.empty())
        for (std::size_t k = 0; k < data.size(); ++k)
            keys_[std::to_string(k)] = static_cast<int>(k);
    return keys_;
}

std::vector<symbol> data_reader::getlist() const {
    // In file mode a copy of variable 0, or nothing when the file gave no variable.
    if (socket_mode) return server->snapshot();  // the window, copied under the server's lock
    return data.empty() ? std::vector<symbol>() : data[0];
}

// Builds a stream from the copy getlist returns, so socket mode reads one snapshot of the window.
Symbolic_string_ data_reader::getsymbolic_string() const { return Symbolic_string_(getlist()); }
