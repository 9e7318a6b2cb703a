// The key tables and their check: a keyed file's lines are read once, and each key is followed
// through them by the format's one rule, as its accessor follows it.
#include "driver/config_keys.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <locale>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include "automata/gparam.h"
#include "driver/dot_graph.h"
#include "driver/options.h"
#include "foundation/config_lexer.h"
#include "foundation/tool_messages.h"
#include "input/data_reader.h"

namespace {

// Whether `token` is, through to its end, a number that the reader takes without a fault.
template <class T>
bool whole_number(const std::string& token, T& value) {
    return config_lexer::number_length(token, std::is_floating_point_v<T>) == token.size() &&
           config_lexer::read_value(token, value);
}

bool fits(key_kind kind, const std::string& token);

// A drawing size as the layout program reads it: a width, or width,height, in inches,
// optionally followed by "!" (scale up to the size as well as down).
bool drawing_size(std::string size) {
    if (!size.empty() && size.back() == '!') size.pop_back();
    const std::size_t comma = size.find(',');
    if (comma == std::string::npos) return fits(key_kind::number, size);
    return fits(key_kind::number, size.substr(0, comma)) &&
           fits(key_kind::number, size.substr(comma + 1));
}

// Whether one token of a value is read as written by the key's accessor. A number that a
// double holds is read as the configuration reader reads it: beyond the range it would take
// the largest finite value instead (one too small to hold reads as 0); inf and nan are no
// numbers.
bool fits(key_kind kind, const std::string& token) {
    unsigned u = 0;
    int i = 0;
    double d = 0.0;
    switch (kind) {
        case key_kind::unsigned_number:
        case key_kind::symbol_rows:
            // Stream input would wrap a minus sign round.
            return token[0] != '-' && whole_number(token, u);
        case key_kind::whole_number:
            return whole_number(token, i);
        case key_kind::number:
        case key_kind::numbers:
            return whole_number(token, d);
        case key_kind::flag:
            return whole_number(token, i) && (i == 0 || i == 1);
        case key_kind::word:
            return true;
        case key_kind::size:
            return drawing_size(token);
    }
    return false;
}

const char* expected(key_kind kind) {
    switch (kind) {
        case key_kind::unsigned_number:
            return "an unsigned whole number (0 to 4294967295)";
        case key_kind::whole_number:
            return "a whole number (-2147483648 to 2147483647)";
        case key_kind::number:
            return "a finite number";
        case key_kind::flag:
            return "0 or 1";
        case key_kind::word:
            return "one word";
        case key_kind::numbers:
            return "finite numbers on one line";
        case key_kind::symbol_rows:
            return "rows of symbols, each an unsigned whole number";
        case key_kind::size:
            return "a size in inches: a width or width,height of numbers, optionally followed by "
                   "'!'";
    }
    return "";
}

// ---- the settings the keys fill ----

// A scalar setting takes the value line's one token, a list setting all of them.
template <class T>
void fill(const std::vector<std::string>& value, T& out) {
    config_lexer::read_value(value.front(), out);
}
void fill(const std::vector<std::string>& value, std::vector<double>& out) {
    out.assign(value.size(), 0.0);
    for (std::size_t i = 0; i < value.size(); ++i) config_lexer::read_value(value[i], out[i]);
}

// The setting `member` of the driver's settings, their run settings, the inference parameters.
template <auto member>
void to_settings(configured& into, const std::vector<std::string>& value) {
    fill(value, into.settings.*member);
}
template <auto member>
void to_run(configured& into, const std::vector<std::string>& value) {
    fill(value, into.settings.run.*member);
}
template <auto member>
void to_params(configured& into, const std::vector<std::string>& value) {
    fill(value, into.params.*member);
}
// NUM_EACH: the driver's repeats and the inference parameters' alike.
void to_repeats(configured& into, const std::vector<std::string>& value) {
    fill(value, into.settings.repeats);
    fill(value, into.params.NUM_EACH);
}

constexpr std::size_t none = static_cast<std::size_t>(-1);

// The style keys as rows of the interpreter.
const std::vector<configuration_key>& style_reading_keys() {
    static const std::vector<configuration_key> keys = [] {
        std::vector<configuration_key> rows;
        for (const style_key& key : style_keys()) rows.push_back({key.name, key.value});
        return rows;
    }();
    return keys;
}

// The key of the table that a key line's first token names; null for none.
const configuration_key* key_of(std::string_view token,
                                const std::vector<configuration_key>& keys) {
    if (!config_lexer::is_key_token(token)) return nullptr;
    for (const configuration_key& key : keys)
        if (token.size() == key.name.size() + 1 && token.substr(1) == key.name) return &key;
    return nullptr;
}

// The tokens from `from` on, as a quote of a finding: blank-separated, a long run cut short.
std::string quoted_tokens(const std::vector<std::string>& tokens, std::size_t from = 0) {
    constexpr std::size_t longest = 60;
    std::string text;
    for (std::size_t i = from; i < tokens.size() && text.size() <= longest; ++i)
        text += (i > from ? " " : "") + tokens[i];
    if (text.size() > longest) text = text.substr(0, longest) + "...";
    return tool_messages::quoted(text);
}

std::string words_on_key_line_text(const std::vector<std::string>& tokens) {
    return quoted_tokens(tokens, 1) + " on the key line is not read: a value goes on the next line";
}

// One reader of a keyed file: its keys, their noun in a notice, whether it is the style reader
// (whose value lines may be hash lines, and two of whose keys set one setting), and in a shared
// file the configuration keys' lines (1-based).
struct reader {
    const std::vector<configuration_key>& keys;
    const char* noun;
    bool style = false;
    const std::set<std::size_t>* configuration_lines = nullptr;
};

// The lines that one key reads of a file, by the format's rule: its key lines that count, the
// value line under each (the first row for a rows key; none where the file ends first), the
// rows of its block, and its key lines after the block.
struct key_lines {
    std::vector<std::size_t> keys, values, rows, later;
};

key_lines follow(const std::vector<keyed_line>& lines, const configuration_key& key) {
    using config_lexer::key_reading;
    using config_lexer::line_part;
    config_lexer::key_follower follower(
        key.name, key.kind == key_kind::numbers       ? key_reading::first_value
                  : key.kind == key_kind::symbol_rows ? key_reading::first_rows
                                                      : key_reading::last_value);
    key_lines at;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        switch (follower.next(lines[i].first())) {
            case line_part::key_line:
                at.keys.push_back(i);
                at.values.push_back(none);
                break;
            case line_part::value_line:
                at.values.back() = i;
                break;
            case line_part::row:
                if (at.rows.empty()) at.values.back() = i;
                at.rows.push_back(i);
                break;
            case line_part::later_key:
                at.later.push_back(i);
                break;
            case line_part::none:
                break;
        }
    }
    return at;
}

// One pass of a reader over a file's lines: what its keys read and give, and the findings.
struct key_check {
    const std::string& filename;
    const keyed_file& file;
    const reader& reading;
    configured* into;
    std::vector<key_lines> at;      // of each key
    std::vector<bool> read;         // of each line: whether a key of the file's readers reads it
    std::vector<std::size_t> used;  // of each key: the value line that gives its value
    configuration_check out;

    const keyed_line& line(std::size_t i) const { return file.lines[i]; }
    void note(std::size_t i, const std::string& text) { add(i, false, text); }
    void refuse(std::size_t i, const std::string& text) { add(i, true, text); }
    void add(std::size_t i, bool refused, const std::string& text) {
        const std::size_t number = line(i).number;
        out.findings.push_back(
            {number, refused, filename + ":" + std::to_string(number) + ": " + text});
    }

    // Whether line `i` exists and is a data line.
    bool data_line(std::size_t i) const { return i < file.lines.size() && !line(i).hash(); }
    // Whether `token` is the key line of a key of the file's readers.
    bool known(const std::string& token) const {
        return key_of(token, reading.keys) ||
               (reading.configuration_lines && key_of(token, configuration_keys()));
    }
    // The value line under the `n`th key line of key `k` that counts, none for none: a
    // configuration key's value line is no hash line.
    std::size_t value(std::size_t k, std::size_t n) const {
        const std::size_t v = at[k].values[n];
        return v == none || reading.style || !line(v).hash() ? v : none;
    }

    // Line `i` is read by a key.
    void mark(std::size_t i) {
        read[i] = true;
        out.read_lines.insert(line(i).number);
    }
    // Key `k` has the value line `value`; an accepted value fills the key's setting.
    void take(std::size_t k, std::size_t value, bool accepted) {
        const configuration_key& key = reading.keys[k];
        out.held.insert(std::string(key.name));
        used[k] = value;
        if (accepted && into && key.store) key.store(*into, line(value).tokens);
    }
};

// Refuses a value line of which a token holds a NUL byte.
bool nul_free(key_check& c, const configuration_key& key, std::size_t value) {
    const std::vector<std::string>& tokens = c.line(value).tokens;
    if (std::none_of(tokens.begin(), tokens.end(),
                     [](const std::string& t) { return t.find('\0') != std::string::npos; }))
        return true;
    c.refuse(value, std::string(key.name) +
                        ": the value holds a NUL byte, which no file name or word can hold");
    return false;
}

// The value line of a scalar key: one token of its kind. True when it is.
bool check_scalar_value(key_check& c, const configuration_key& key, std::size_t value) {
    const keyed_line& line = c.line(value);
    const std::string written = std::string(key.name) + " " + quoted_tokens(line.tokens);
    if (!nul_free(c, key, value)) return false;
    if (c.known(line.first()))
        c.refuse(value,
                 written + ": a key line is read as its value; expected " + expected(key.kind));
    else if (line.tokens.size() > 1)
        c.refuse(value, written + ": expected " + expected(key.kind) + " alone on its line");
    else if (!fits(key.kind, line.first()))
        c.refuse(value, written + ": expected " + expected(key.kind));
    else
        return true;
    return false;
}

// Refuses the first token of line `i` that is no value of the key's kind.
bool tokens_fit(key_check& c, const configuration_key& key, std::size_t i) {
    if (!nul_free(c, key, i)) return false;
    for (const std::string& token : c.line(i).tokens)
        if (!fits(key.kind, token)) {
            c.refuse(i, std::string(key.name) + " " + tool_messages::quoted(token) + ": expected " +
                            expected(key.kind));
            return false;
        }
    return true;
}

// DATA_DIR "across" reads one series per line and every other word one series per column,
// so "Across" or "ACROSS" silently reads the other layout; it is named.
void note_layout_word(key_check& c, const configuration_key& key, std::size_t value) {
    constexpr std::string_view across = "across";
    const std::vector<std::string>& tokens = c.line(value).tokens;
    if (key.name != "DATA_DIR" || tokens.size() != 1) return;
    const std::string& word = tokens.front();
    const auto same_letter = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    };
    if (word != across &&
        std::equal(word.begin(), word.end(), across.begin(), across.end(), same_letter))
        c.note(value, "DATA_DIR " + tool_messages::quoted(word) + " is not " +
                          tool_messages::quoted("across") +
                          ": the data file is read one series per column");
}

// Refuses words written behind the key on its key line: the reader never takes them.
void words_on_key_line(key_check& c, const configuration_key& key, std::size_t key_line) {
    if (c.line(key_line).tokens.size() > 1)
        c.refuse(key_line,
                 std::string(key.name) + ": " + words_on_key_line_text(c.line(key_line).tokens));
}

// Refuses a key line without a value line after it, naming the words on a configuration key
// line in the same finding.
void value_missing(key_check& c, const configuration_key& key, std::size_t key_line) {
    const std::string why = key_line + 1 == c.file.lines.size()
                                ? "the file ends after it"
                                : "line " + std::to_string(c.line(key_line + 1).number) +
                                      " is the key line " +
                                      quoted_tokens(c.line(key_line + 1).tokens);
    std::string text =
        std::string(key.name) + " has no value line (" + why + "); expected " + expected(key.kind);
    if (!c.reading.style && c.line(key_line).tokens.size() > 1)
        text += "; " + words_on_key_line_text(c.line(key_line).tokens);
    c.refuse(key_line, text);
}

// Refuses a data line right after the value line `value` that no key reads.
void line_after_value(key_check& c, const configuration_key& key, std::size_t value) {
    if (c.data_line(value + 1) && !c.read[value + 1])
        c.refuse(value + 1, std::string(key.name) + ": " + quoted_tokens(c.line(value + 1).tokens) +
                                " is not read: only the line after the key line is");
}

// Marks the lines key `k` reads.
void mark_key(key_check& c, std::size_t k) {
    const key_lines& at = c.at[k];
    for (std::size_t n = 0; n < at.keys.size(); ++n) {
        c.mark(at.keys[n]);
        if (c.value(k, n) != none) c.mark(c.value(k, n));
    }
    for (const std::size_t row : at.rows) c.mark(row);
}

// The value under the key line that counts last: a scalar key's last, a list or rows key's
// first, which alone is read.
void check_key(key_check& c, std::size_t k) {
    const configuration_key& key = c.reading.keys[k];
    const key_lines& at = c.at[k];
    if (at.keys.empty()) return;
    for (const std::size_t later : at.later)
        c.note(later, std::string(key.name) + " is given again; only the first, on line " +
                          std::to_string(c.line(at.keys[0]).number) + ", is read");
    const std::size_t used = at.keys.back(), value = c.value(k, at.keys.size() - 1);
    if (value == none && !c.reading.style) return value_missing(c, key, used);
    words_on_key_line(c, key, used);
    if (value == none) return value_missing(c, key, used);
    if (key.kind == key_kind::symbol_rows) {
        c.take(k, value, false);  // the rows fill no setting
        for (const std::size_t row : at.rows)
            if (!tokens_fit(c, key, row)) break;
        return;
    }
    c.take(k, value,
           key.kind == key_kind::numbers ? tokens_fit(c, key, value)
                                         : check_scalar_value(c, key, value));
    note_layout_word(c, key, value);
    line_after_value(c, key, value);
    for (std::size_t n = 0; n + 1 < at.keys.size(); ++n) {
        const keyed_line& earlier = c.line(at.values[n]);
        c.note(value, std::string(key.name) + " " + quoted_tokens(c.line(value).tokens) +
                          " replaces " + quoted_tokens(earlier.tokens) + " of line " +
                          std::to_string(earlier.number));
    }
}

// A later style key that sets the setting of an earlier one wins over it (EDEGE_FONTWEIGHT
// over NODE_FONTWEIGHT), wherever the two stand in the file.
void note_shared_settings(key_check& c) {
    const std::vector<style_key>& style = style_keys();
    for (std::size_t k = 0; k < style.size(); ++k)
        for (std::size_t e = 0; e < k; ++e) {
            const std::size_t kept = c.used[k], lost = c.used[e];
            if (style[e].setting != style[k].setting || kept == none || lost == none) continue;
            c.note(kept, std::string(style[k].name) + " " + quoted_tokens(c.line(kept).tokens) +
                             " replaces " + style[e].name + " " +
                             quoted_tokens(c.line(lost).tokens) + " of line " +
                             std::to_string(c.line(lost).number) + ": both keys set one setting");
        }
}

// Names a key line that no key reads, and the data lines before the first key line once.
void note_unread_lines(key_check& c) {
    for (std::size_t i = 0; i < c.file.lines.size(); ++i) {
        const keyed_line& line = c.line(i);
        if (!line.hash() || c.read[i] || c.known(line.first())) continue;
        const std::string& token = line.first();
        c.note(i, token == "#"
                      ? quoted_tokens(line.tokens) +
                            " names no key (the key follows '#' without a blank); it "
                            "is ignored"
                      : "key " + token.substr(1) + " is not " + c.reading.noun + "; it is ignored");
    }
    const std::size_t before = c.file.before_keys;
    if (before == 0) return;
    std::string text =
        quoted_tokens(c.line(0).tokens) + " comes before any key line; it is ignored";
    if (before == 2) text += ", as is the line after it";
    if (before > 2) text += ", as are the " + std::to_string(before - 1) + " lines after it";
    c.note(0, text);
}

// The one pass of `reading` over `file`: every line its keys read is marked before any is
// called unread. Findings in line order.
configuration_check check_lines(const std::string& filename, const keyed_file& file,
                                const reader& reading, configured* into,
                                std::vector<std::optional<std::string>>* values = nullptr) {
    const std::size_t keys = reading.keys.size();
    key_check c{filename,
                file,
                reading,
                into,
                {},
                std::vector<bool>(file.lines.size()),
                std::vector<std::size_t>(keys, none),
                {}};
    if (reading.configuration_lines)
        for (std::size_t i = 0; i < file.lines.size(); ++i)
            c.read[i] = reading.configuration_lines->count(c.line(i).number) != 0;
    for (const configuration_key& key : reading.keys) c.at.push_back(follow(file.lines, key));
    for (std::size_t k = 0; k < keys; ++k) mark_key(c, k);
    for (std::size_t k = 0; k < keys; ++k) check_key(c, k);
    if (reading.style) note_shared_settings(c);
    // For a shared file, the configuration file's check names what neither reads.
    if (!reading.configuration_lines) note_unread_lines(c);
    if (values)
        for (std::size_t k = 0; k < keys; ++k)
            if (c.used[k] != none) (*values)[k] = c.line(c.used[k]).first();
    std::stable_sort(c.out.findings.begin(), c.out.findings.end(),
                     [](const key_finding& a, const key_finding& b) { return a.line < b.line; });
    return std::move(c.out);
}

const reader configuration_reading{configuration_keys(), "a configuration key"};

// Two names of one file, however spelled.
bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool style_is_configuration(const driver_settings& s) {
    return same_file(s.run.dot_cfg_x, s.config_file);
}

}  // namespace

const std::vector<configuration_key>& configuration_keys() {
    using k = key_kind;
    using d = driver_settings;
    using r = run_settings;
    using p = gParam;
    static const std::vector<configuration_key> keys{
        // The driver's keys; those without a setting have no effect.
        {"SYM_FRQ_DISPLAY_DEPTH_", k::unsigned_number},
        {"DATA_LENGTH", k::unsigned_number, to_settings<&d::data_length>},
        {"DOT_CFG", k::word},
        {"DOT_CFG_X", k::word, to_run<&r::dot_cfg_x>},
        {"PARTITION", k::numbers, to_settings<&d::partition>},
        {"FUTURE_STEPS", k::unsigned_number},
        {"RECENT_PAST", k::unsigned_number},
        {"VERBOSE", k::flag, to_run<&r::verbose>},
        {"DATA_TYPE", k::word, to_settings<&d::data_type>},
        {"DATA_DIR", k::word, to_settings<&d::data_dir>},
        {"NUM_EACH", k::whole_number, to_repeats},
        {"OMEGA_VECTOR", k::symbol_rows},
        {"MAX_DEPTH_ENTROPY", k::unsigned_number},
        {"PRODUCE_LOG", k::flag, to_run<&r::produce_log>},
        {"LOGFILE", k::word, to_run<&r::log_file>},
        {"PRODUCE_GRAPH", k::flag, to_run<&r::produce_graph>},
        {"PRODUCE_MODEL_FILES", k::flag, to_run<&r::produce_models>},
        {"OFFSET_MIN", k::unsigned_number, to_run<&r::first_delay>},
        {"OFFSET_MAX", k::unsigned_number, to_run<&r::last_delay>},
        {"CONCURRENT_PRINT", k::flag, to_run<&r::concurrent_print>},
        // The inference parameters' keys (NUM_EACH above).
        {"EPS_MIN_", k::number, to_params<&p::EPS_MIN_>},
        {"EPS_MAX_", k::number, to_params<&p::EPS_MAX_>},
        {"EPS_STEP_", k::number, to_params<&p::EPS_STEP_>},
        {"ANN_TEST_LEN_", k::unsigned_number, to_params<&p::ANN_TEST_LEN_>},
        {"COL_PRINT", k::flag, to_params<&p::COL_PRINT>},
        {"EVALUATION_DEPTH", k::unsigned_number, to_params<&p::EVALUATION_DEPTH>},
        {"SYN_PREF_LENGTH_", k::unsigned_number, to_params<&p::SYN_PREF_LENGTH_>},
        {"LOOP_COUNT_SYNC_SEARCH_", k::unsigned_number, to_params<&p::LOOP_COUNT_SYNC_SEARCH_>},
        {"MIN_DEV_SYNC_SEARCH_", k::number, to_params<&p::MIN_DEV_SYNC_SEARCH_>},
        {"EXTREMELY_SHORT_", k::flag, to_params<&p::EXTREMELY_SHORT_>},
        {"MIN_STATE_SIZE", k::whole_number, to_params<&p::MIN_STATE_SIZE>},
        {"USE_GAMMA", k::flag, to_params<&p::USE_GAMMA>},
    };
    return keys;
}

keyed_file read_keyed_file(const std::string& filename) {
    constexpr std::size_t quote_bytes = 256;
    keyed_file out;
    // A named input of the run that cannot be opened refuses the run in the open itself.
    config_lexer::line_reader in(filename, data_file::current_read_limits().max_line_bytes);
    if ((out.error = in.error()) != 0) return out;
    std::size_t after_key = none;  // data lines since the last key line
    bool rows_block = false;
    std::string_view text;
    for (std::size_t number = 1; in.next(text); ++number) {
        const std::string_view first = config_lexer::first_token(text);
        if (!config_lexer::is_significant(first)) continue;
        bool whole = true;
        if (config_lexer::is_key_token(first)) {
            after_key = 0;
            const configuration_key* key = key_of(first, configuration_keys());
            rows_block = key && key->kind == key_kind::symbol_rows;
        } else if (after_key == none) {
            if (out.before_keys++ > 0) continue;  // only counted
            whole = false;
        } else if (!rows_block && after_key++ > 0) {
            if (after_key > 2) continue;
            whole = false;
        }
        // A quote starts at the first token, so that it holds one however far in that is.
        const std::size_t start = static_cast<std::size_t>(first.data() - text.data());
        out.lines.push_back(
            {number, config_lexer::tokenise(whole ? text : text.substr(start, quote_bytes))});
    }
    return out;
}

configuration_check check_configuration_lines(const std::string& filename, const keyed_file& file,
                                              configured& into) {
    return check_lines(filename, file, configuration_reading, &into);
}

bool findings_accepted(const std::vector<key_finding>& findings,
                       const std::set<std::size_t>& read_elsewhere) {
    bool accepted = true;
    for (const key_finding& finding : findings) {
        // Only the notice of an unknown key falls on a line that the other reader reads.
        if (!finding.refused && read_elsewhere.count(finding.line) != 0) continue;
        if (finding.refused) {
            tool_messages::refusal(finding.text);
            accepted = false;
        } else {
            tool_messages::notice(finding.text);
        }
    }
    return accepted;
}

std::set<std::size_t> style_lines_in_configuration(const driver_settings& s) {
    if (!style_is_configuration(s)) return {};
    const reader style{style_reading_keys(), "a drawing style key", true};
    return check_lines(s.config_file, s.configuration, style, nullptr).read_lines;
}

std::string style_file_source(const driver_settings& s) {
    return s.configuration_found.held.count("DOT_CFG_X") ? "DOT_CFG_X in " + s.config_file
                                                         : "no DOT_CFG_X: the built-in name";
}

bool drawing_style_accepted(const driver_settings& s, style_values& values) {
    values = style_values();
    if (!s.run.produce_graph) return true;
    const std::string& path = s.run.dot_cfg_x;
    const bool keyed = s.configuration_found.held.count("DOT_CFG_X") != 0;
    const bool both = style_is_configuration(s);
    const keyed_file read = both ? keyed_file() : read_keyed_file(path);
    const keyed_file& file = both ? s.configuration : read;
    // Without the key, a missing style file under the built-in name is the built-in style.
    if (file.error == ENOENT && !keyed) return true;
    if (file.error != 0) {
        tool_messages::refusal("cannot open drawing style file " + tool_messages::quoted(path) +
                               " (" + style_file_source(s) + "): " + std::strerror(file.error));
        return false;
    }
    const reader style{style_reading_keys(), "a drawing style key", true,
                       both ? &s.configuration_found.read_lines : nullptr};
    return findings_accepted(check_lines(path, file, style, nullptr, &values.of_key).findings);
}
