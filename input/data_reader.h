// The data-file reader `data_reader`: one symbol stream per variable of a data file, read
// one variable per line ("across") or one per column, continuous values quantised by
// boundaries or symbolic values taken as they are; and the reading rules it is built from.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/config_lexer.h"
#include "foundation/input_bytes.h"
#include "foundation/symbol.h"
#include "foundation/symbolic_string.h"
#include "input/tcp_feed.h"

class data_reader {
public:
    bool socket_mode;                       // false after every file constructor
    std::unique_ptr<server_> server;        // socket mode only; file constructors leave it null
    std::vector<std::vector<symbol>> data;  // entry k: the symbols of variable k
    std::map<std::string, int> keys_;       // variable name -> variable index

    // ---- file constructors ----
    // Every file constructor skips a byte-order mark at the start of the file and, across,
    // takes no variable from the blank lines that end it. A number is a whole field ("2x" and
    // "1.5.3" are none; word conversion takes every word); each line whose values end at
    // text that is no value is named on standard error. In the column layout such a row,
    // or one with another number of fields than the first, cuts every series there and is
    // named. A line beyond the line limit, or data beyond memory, ends the process with a
    // message and status 1.

    // Continuous values; variable k is quantised with partitions[k]. A variable without an
    // entry prints "PARTITION VEC TOO SMALL", then on standard error the series the file
    // holds and its blank lines, and ends the process with status 1.
    data_reader(std::string filename, std::string orientation,
                std::vector<std::vector<double>> partitions, std::uint32_t data_length, bool names);
    // Continuous values, one common partition, optionally first differences per variable.
    data_reader(std::string filename, std::string orientation, std::vector<double> partition,
                std::uint32_t data_length, bool names, bool use_derivative);
    // Symbolic values: each unsigned 32-bit number is the symbol itself.
    data_reader(std::string filename, std::string orientation, std::uint32_t data_length,
                bool names);

    // ---- further file constructors (one variable per line unless an orientation is given) ----
    // Each word converted as a base-10 long (0 without leading digits), low 32 bits kept; at
    // most `data_length` values per line.
    data_reader(std::string filename, std::uint32_t data_length);
    // Each word converted as a base-10 long, low 32 bits kept.
    explicit data_reader(std::string filename);
    // Continuous values quantised with `partition`; at most `data_length` values per line.
    data_reader(std::string filename, std::vector<double> partition, std::uint32_t data_length);
    // Continuous values quantised with `partition`.
    data_reader(std::string filename, std::vector<double> partition);
    // Continuous values quantised with `partition`, in either orientation.
    data_reader(std::string filename, std::string orientation, std::vector<double> partition);
    // Unsigned 32-bit values as symbols, in either orientation.
    data_reader(std::string filename, std::string orientation);

    // ---- socket mode ----
    // Starts a server_ on `port` of `address` keeping `capacity` symbols; blocks until the
    // first client has connected. getlist and getsymbolic_string then read its window.
    data_reader(int port, int capacity, const std::string& address = server_::loopback);

    // ---- accessors ----
    // One stream per variable, in variable order, alphabet size = distinct symbols.
    std::vector<Symbolic_string_> getsymbolic_string_vector() const;
    // Name -> index; a reader without names first maps "0", "1", … to its indices.
    std::map<std::string, int> keys();
    // The symbols of variable 0 (empty when there is no variable); in socket mode the
    // server's window, oldest first.
    std::vector<symbol> getlist() const;
    // A stream of the symbols `getlist` returns.
    Symbolic_string_ getsymbolic_string() const;
};

// Reading rules shared by every reader and loader of data files: lines, fields read as
// formatted stream input reads them or as whole fields, the two orientations and the value
// policies.
// Implementation details below.
namespace data_file {

// A limit that no line or column reaches.
constexpr std::uint64_t no_limit = std::numeric_limits<std::uint64_t>::max();

// Whitespace of the classic locale, which separates the values of a line.
inline bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for the across orientation: exactly "across"; any other text is the column layout.
inline bool is_across(const std::string& orientation) { return orientation == "across"; }

// Outcome of reading one unsigned field.
enum class unsigned_field { ok, not_a_number, out_of_range };

// How much of a file the line reading holds at once.
struct read_limits {
    std::size_t chunk_bytes;     // bytes read from the file at a time
    std::size_t max_line_bytes;  // a longer line ends the process
};

// 1 MiB chunks; lines up to 1 GiB, enough for one series of 10^8 values (the driver's
// default data length) of up to ten characters each. A file without a line end within the
// bound (a device such as /dev/zero) is refused instead of being held in memory.
constexpr read_limits default_read_limits{std::size_t(1) << 20,
                                          input_bytes::default_max_line_bytes};

// The limits every file is read with now.
read_limits current_read_limits();

// Test seam: while a `scoped_read_limits` lives, every file is read with `limits`
// (process-wide; not for production code). Destruction restores the previous limits.
class scoped_read_limits {
public:
    explicit scoped_read_limits(read_limits limits);
    ~scoped_read_limits();
    scoped_read_limits(const scoped_read_limits&) = delete;
    scoped_read_limits& operator=(const scoped_read_limits&) = delete;

private:
    read_limits previous_;
};

// How a number is taken from a field. `prefix`: as formatted input takes it, the longest
// prefix that can form a number, the rest of the field being read next ("2abc" gives 2,
// then fails at "abc"). `whole`: a field is a number only through to its end ("2abc",
// "1.5.3" and, as a symbol, "1.5" are no numbers at all).
enum class number_fields { prefix, whole };

// Cursor over the fields of one line. Numbers are read as the standard formatted input of
// the classic locale reads them: leading whitespace skipped, the longest prefix that can
// form a number taken, and a failed read leaves the cursor where the number ended; under
// `number_fields::whole`, a number that does not end its field fails too.
class line_scanner {
public:
    line_scanner(std::string_view line, std::size_t line_index,
                 number_fields rule = number_fields::prefix)
        : line_(line), pos_(0), field_start_(0), line_index_(line_index), rule_(rule) {}

    // Next value as a double; false at the end of the line or at text that is no number
    // (including numbers too large for a double).
    bool next_double(double& x);
    // Next value as an unsigned 32-bit number; a minus sign or a value beyond 2^32 − 1 is
    // out of range (formatted input would wrap or saturate it). Under the whole-field rule
    // a field with more than the number is no number.
    unsigned_field next_unsigned(std::uint32_t& v);
    // Next whitespace-delimited word; false when none is left.
    bool next_word(std::string_view& word);

    // Number of fields from the cursor to the end of the line.
    std::size_t fields_left() const;
    // True when the whole line is whitespace.
    bool blank() const;
    // The text of the field the cursor stands on (for messages).
    std::string_view current_field() const;
    // The text from where the last read began (after its blanks) to the next blank: after
    // a failed read, the text that is no value; empty when that read met the line end.
    std::string_view last_field() const;
    // 1-based character of the line where the last read began.
    std::size_t last_field_column() const { return field_start_ + 1; }
    // 0-based index of the line in its file.
    std::size_t line_index() const { return line_index_; }
    // The text the cursor has not read yet.
    std::string_view rest() const { return line_.substr(pos_); }

private:
    void skip_blanks();
    // True when the rule takes the number that ends at `end`: any prefix, or a whole field.
    bool takes_number_ending_at(std::size_t end) const {
        return rule_ == number_fields::prefix || end == line_.size() || is_blank(line_[end]);
    }
    std::string_view line_;
    std::size_t pos_;
    std::size_t field_start_;
    std::size_t line_index_;
    number_fields rule_;
};

// End the process with status 1 after naming the file and the line on standard error, in
// the words of every reader of input files.
using input_bytes::refuse_long_line;
using input_bytes::refuse_out_of_memory;

// Calls `on_line(line_scanner&)` for every line of the file, in order, its numbers read
// under `rule`; a `false` result stops the reading, and nothing more of the file is read. A
// line ends at a newline, which is not part of it; the last line counts without one. A
// byte-order mark at the start of the file is no part of the first line. The file is read
// through `input_bytes::source` in one pass over chunks; only a line that straddles two
// chunks is copied. A file that cannot be opened has no lines, and one whose read fails ends
// there (an input the run named refuses the run instead). A line beyond the limit, or data
// that memory cannot hold, ends the process with a message and status 1.
template <class OnLine>
void for_each_line(const std::string& filename, number_fields rule, OnLine&& on_line) {
    const read_limits limits = current_read_limits();
    input_bytes::source source(filename, limits.max_line_bytes);
    std::size_t index = 0;  // of the line being read
    try {
        auto admit = [&](std::size_t length) {
            if (length > limits.max_line_bytes)
                refuse_long_line(filename, index, limits.max_line_bytes);
        };
        auto emit = [&](std::string_view line) {
            line_scanner fields(line, index, rule);
            const bool go_on = on_line(fields);
            ++index;
            return go_on;
        };
        std::string carry;  // the start of a line that goes on in the next chunk
        config_lexer::leading_mark mark;
        for (std::string_view chunk; !(chunk = source.next_bytes(limits.chunk_bytes)).empty();) {
            const char* p = chunk.data();
            const char* const end = p + chunk.size();
            if (!mark.settled()) mark.skip(p, end, carry);
            for (const char* nl; (nl = static_cast<const char*>(std::memchr(p, '\n', end - p)));
                 p = nl + 1) {
                admit(carry.size() + static_cast<std::size_t>(nl - p));
                bool go_on;
                if (carry.empty()) {
                    go_on = emit(std::string_view(p, nl - p));
                } else {
                    carry.append(p, nl);
                    go_on = emit(carry);
                    carry.clear();
                }
                if (!go_on) return;
            }
            admit(carry.size() + static_cast<std::size_t>(end - p));
            carry.append(p, end);
        }
        mark.finish(carry);
        admit(carry.size());
        if (!carry.empty()) emit(carry);
    } catch (const std::bad_alloc&) {
        refuse_out_of_memory(filename, index);
    }
}

// The lines of the file with numbers read as formatted input reads them.
template <class OnLine>
void for_each_line(const std::string& filename, OnLine&& on_line) {
    for_each_line(filename, number_fields::prefix, std::forward<OnLine>(on_line));
}

// As `for_each_line`, but the blank lines (whitespace only) at the end of the file are no
// lines: a blank line is handed on, as an empty line, once a later line holds anything.
template <class OnLine>
void for_each_line_but_trailing_blanks(const std::string& filename, number_fields rule,
                                       OnLine&& on_line) {
    std::size_t held = 0;  // blank lines right before the current one
    for_each_line(filename, rule, [&](line_scanner& fields) {
        if (fields.blank()) {
            ++held;
            return true;
        }
        for (std::size_t i = fields.line_index() - held; i < fields.line_index(); ++i) {
            line_scanner empty(std::string_view(), i, rule);
            if (!on_line(empty)) return false;
        }
        held = 0;
        return on_line(fields);
    });
}

// What every value policy offers besides `next`: a hook at the start of each variable
// (across) and whether the policy ran out of boundary vectors.
struct value_policy_base {
    void begin_variable(std::size_t) const {}
    bool lacks_partition() const { return false; }
    std::size_t partition_count() const { return 0; }
};

// Continuous values quantised with one boundary vector, optionally differenced: each
// value x becomes d = x − p before quantisation, p being the variable's previous value
// (0 at its start), and p := p + d afterwards.
class common_partition_values : public value_policy_base {
public:
    static constexpr const char* kind = "value";
    static constexpr const char* expected = "a finite number";

    common_partition_values(std::vector<double> partition, bool use_derivative)
        : partition_(std::move(partition)), use_derivative_(use_derivative) {}
    // Inline: it sits in the reading loop of every continuous reader.
    inline bool next(line_scanner& fields, std::size_t variable, symbol& out);

private:
    std::vector<double> partition_;
    bool use_derivative_;
    std::vector<double> previous_;  // per variable; grows on first use
};

inline bool common_partition_values::next(line_scanner& fields, std::size_t variable, symbol& out) {
    double x;
    if (!fields.next_double(x)) return false;
    if (use_derivative_) {
        if (variable >= previous_.size()) previous_.resize(variable + 1, 0.0);
        const double d = x - previous_[variable];
        previous_[variable] += d;
        x = d;
    }
    out = symbol(quantise(x, partition_));
    return true;
}

// Continuous values, variable k quantised with entry k of a list of boundary vectors. A
// variable without an entry stops the values (`lacks_partition` turns true).
class per_variable_partition_values : public value_policy_base {
public:
    static constexpr const char* kind = "value";
    static constexpr const char* expected = "a finite number";

    explicit per_variable_partition_values(std::vector<std::vector<double>> partitions)
        : partitions_(std::move(partitions)) {}
    void begin_variable(std::size_t variable) { lacking_ = variable >= partitions_.size(); }
    bool next(line_scanner& fields, std::size_t variable, symbol& out);
    bool lacks_partition() const { return lacking_; }
    std::size_t partition_count() const { return partitions_.size(); }

private:
    std::vector<std::vector<double>> partitions_;
    bool lacking_ = false;
};

// Symbolic values: each unsigned 32-bit number is the symbol. Made with a file name, a
// negative number or one beyond 2^32 − 1 is reported here (file and line); made without,
// the caller reports every value that ends a line.
class symbolic_values : public value_policy_base {
public:
    static constexpr const char* kind = "symbolic value";
    static constexpr const char* expected = "an unsigned 32-bit number";

    symbolic_values() = default;
    explicit symbolic_values(std::string filename)
        : filename_(std::move(filename)), reports_(true) {}
    bool next(line_scanner& fields, std::size_t variable, symbol& out) const;

private:
    std::string filename_;
    bool reports_ = false;
};

// A field for a message: bytes outside printable ASCII as \xNN, and at most 40 bytes of it
// followed by "..." when it is longer.
std::string printable(std::string_view text);

// "FILE:LINE: KIND 'TEXT' is not EXPECTED" for the text that ended the last read of
// `fields`: the start of every message on a field that is no value.
std::string not_value_text(const std::string& filename, const line_scanner& fields,
                           const char* kind, const char* expected);

// Says on standard error that the values of a line end before the line does: the file,
// the line, the text that is no value, where it begins and how many values were kept.
void report_cut(const std::string& filename, const line_scanner& fields, std::size_t kept,
                const char* kind, const char* expected);

// The data file as far as the partition list is concerned, for the message when the list
// runs out: the series in the file, and its blank lines (across) or the first line with a
// value beyond the list (column layout).
struct series_count {
    std::size_t series = 0;
    std::size_t blank_count = 0;
    std::vector<std::size_t> blank_lines;  // 0-based; the first few only
    std::size_t first_uncovered_line = 0;
    void note_blank(std::size_t line_index);
};

// Prints "PARTITION VEC TOO SMALL" on standard output and what the file holds against the
// list on standard error, then ends the process with status 1.
[[noreturn]] void refuse_partition_list(const std::string& filename, bool across,
                                        std::size_t partitions, const series_count& count);

// Across orientation: line k is variable k; with `names` its first word is the variable's
// name; at most `limit` values are read from each line. The blank lines that end the file
// are no variables. Values are whole fields; a line whose values end at text that is no
// value is reported.
template <class Values>
void read_across(const std::string& filename, Values& values, std::uint64_t limit, bool names,
                 std::vector<std::vector<symbol>>& data, std::map<std::string, int>& keys) {
    series_count count;
    bool out_of_partitions = false;  // then the rest of the file is only counted
    for_each_line_but_trailing_blanks(filename, number_fields::whole, [&](line_scanner& fields) {
        const std::size_t k = count.series++;
        if (fields.blank()) count.note_blank(k);
        if (out_of_partitions) return true;
        values.begin_variable(k);
        if (values.lacks_partition()) {
            out_of_partitions = true;
            return true;
        }
        std::string_view name;
        if (names) fields.next_word(name);
        std::vector<symbol>& variable = data.emplace_back();
        variable.reserve(std::min<std::uint64_t>(limit, fields.fields_left()));
        symbol s;
        while (variable.size() < limit && values.next(fields, k, s)) variable.push_back(s);
        if (variable.size() < limit && !fields.last_field().empty())
            report_cut(filename, fields, variable.size(), Values::kind, Values::expected);
        if (names) keys[std::string(name)] = static_cast<int>(k);
        return true;
    });
    if (out_of_partitions) refuse_partition_list(filename, true, values.partition_count(), count);
}

// Number of values on the rest of a line, read as continuous values.
std::size_t count_values(line_scanner& fields);

// Number of fields from the text that ended the last read to the end of the line.
std::size_t fields_from_last(const line_scanner& fields);

// Each says on standard error that a row of the column layout cuts every series, `rows`
// rows being kept before it: its values end at text that is no value, or it has `fields`
// fields where the first row has `width`.
void report_row_cut(const std::string& filename, const line_scanner& fields, std::size_t rows,
                    const char* kind, const char* expected);
void report_row_width(const std::string& filename, std::size_t line_index, std::size_t fields,
                      std::size_t width, std::size_t rows);
// Says that the first row of the column layout starts with text that is no value, and is
// skipped as a row of column names.
void report_header_row(const std::string& filename, const line_scanner& fields, const char* kind,
                       const char* expected);

// True when `text` is whitespace only (or empty).
inline bool only_blanks(std::string_view text) {
    return std::all_of(text.begin(), text.end(), is_blank);
}

// The first row of values of the column layout: one series per value. False, after a
// message, when its values end at text that is no value: the series, one per field, then
// stay empty. A variable without a boundary vector stops it (`lacks_partition`).
template <class Values>
bool read_first_row(const std::string& filename, line_scanner& fields, Values& values,
                    std::vector<std::vector<symbol>>& data, bool& header_allowed) {
    symbol s;
    for (std::size_t j = 0; values.next(fields, j, s); ++j) data.emplace_back().push_back(s);
    if (values.lacks_partition() || fields.last_field().empty()) return true;
    // A first row that starts with no value (column names) shifts no series: it is skipped.
    if (data.empty() && header_allowed) {
        header_allowed = false;
        report_header_row(filename, fields, Values::kind, Values::expected);
        return true;
    }
    data.assign(data.size() + fields_from_last(fields), {});
    report_row_cut(filename, fields, 0, Values::kind, Values::expected);
    return false;
}

// A later row of the column layout: value j to series j. A blank row adds nothing. False,
// after a message and with nothing of the row kept, when the row has another number of
// fields than the series, or its values end at text that is no value. The fields are
// counted on the way: only a cut row is looked at again.
template <class Values>
bool read_next_row(const std::string& filename, line_scanner& fields, Values& values,
                   std::vector<std::vector<symbol>>& data) {
    const std::size_t width = data.size();
    symbol s;
    std::size_t j = 0;
    while (j < width && values.next(fields, j, s)) data[j++].push_back(s);
    if (j == width ? only_blanks(fields.rest()) : j == 0 && fields.last_field().empty())
        return true;
    for (std::size_t i = 0; i < j; ++i) data[i].pop_back();
    const std::size_t rows = data[0].size();
    if (j < width && !fields.last_field().empty())
        report_row_cut(filename, fields, rows, Values::kind, Values::expected);
    else
        report_row_width(filename, fields.line_index(), j + fields.fields_left(), width, rows);
    return false;
}

// Column layout: each line is one time step, value j belongs to variable j; with `names`
// the first line names the variables. The first row of values sets the series, one per
// field. A later row with another number of fields, or whose values end at text that is no
// value, cuts every series there: it adds nothing and reading stops, so no value moves to
// another series. Blank rows add nothing. Reading also stops after the row with which
// variable 0 holds exactly `limit` symbols (0: no bound). Values are whole fields.
template <class Values>
void read_columns(const std::string& filename, Values& values, std::uint64_t limit, bool names,
                  std::vector<std::vector<symbol>>& data, std::map<std::string, int>& keys) {
    series_count count;
    bool out_of_partitions = false;  // then the rest of the file is only counted
    bool header_allowed = !names;    // a row of column names, skipped once before the values
    for_each_line(filename, number_fields::whole, [&](line_scanner& fields) {
        if (out_of_partitions) {
            if (!(names && fields.line_index() == 0))
                count.series = std::max(count.series, count_values(fields));
            return true;
        }
        if (names && fields.line_index() == 0) {
            std::string_view name;
            for (int j = 0; fields.next_word(name); ++j) keys[std::string(name)] = j;
            return true;
        }
        if (!data.empty()) {
            if (!read_next_row(filename, fields, values, data)) return false;
        } else if (!read_first_row(filename, fields, values, data, header_allowed)) {
            return false;
        } else if (values.lacks_partition()) {
            out_of_partitions = true;
            count.first_uncovered_line = fields.line_index();
            count.series = data.size() + 1 + count_values(fields);
            return true;
        }
        return data.empty() || data[0].size() != limit;
    });
    if (out_of_partitions) refuse_partition_list(filename, false, values.partition_count(), count);
}

// Reads the file in the orientation the text names.
template <class Values>
void read_file(const std::string& filename, const std::string& orientation, Values& values,
               std::uint64_t limit, bool names, std::vector<std::vector<symbol>>& data,
               std::map<std::string, int>& keys) {
    if (is_across(orientation))
        read_across(filename, values, limit, names, data, keys);
    else
        read_columns(filename, values, limit, names, data, keys);
}

}  // namespace data_file
