// The key tables and their check: a keyed file's lines are read once, and each key is followed
// through them by the format's one rule, as its accessor follows it.
#include "driver/config_keys.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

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
    config_lexer::read_values(value, out);
}

// The setting that `members` lead to from the driver's settings: one of their members, or a
// member of the run settings or of the inference parameters.
template <auto... members>
void to(driver_settings& into, const std::vector<std::string>& value) {
    // clang-format off
    fill(value, (into .* ... .* members));
    // clang-format on
}
// NUM_EACH: the driver's repeats and the inference parameters' alike.
void to_repeats(driver_settings& into, const std::vector<std::string>& value) {
    fill(value, into.repeats);
    fill(value, into.parameters.NUM_EACH);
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
        if (token.substr(1) == key.name) return &key;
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

// One reader of a keyed file: the configuration reader, or the style reader, whose value lines
// may be hash lines and two of whose keys set one setting; in a file that is both, the style
// reader is given the lines the configuration keys read (1-based).
struct reader {
    bool style;
    const std::set<std::size_t>* configuration_lines = nullptr;

    const std::vector<configuration_key>& keys() const {
        return style ? style_reading_keys() : configuration_keys();
    }
};

// The follower of `key` by its accessor's rule.
config_lexer::key_follower follower_of(const configuration_key& key) {
    using config_lexer::key_reading;
    return {key.name, key.kind == key_kind::numbers       ? key_reading::first_value
                      : key.kind == key_kind::symbol_rows ? key_reading::first_rows
                                                          : key_reading::last_value};
}

// Records that line `i` plays `part` for the key of `at`; false when it plays none.
bool record(key_lines& at, config_lexer::line_part part, std::size_t i) {
    using config_lexer::line_part;
    switch (part) {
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
            return false;
    }
    return true;
}

// One pass of a reader over a file's lines: what its keys read and give, and the findings.
struct key_check {
    const std::string& filename;
    const keyed_file& file;
    const reader& reading;
    driver_settings* into;
    std::size_t first_key;          // the index in `file.keys` of the reader's first key
    std::vector<std::size_t> used;  // of each key: the value line that gives its value
    configuration_check out;

    const keyed_line& line(std::size_t i) const { return file.lines[i]; }
    const key_lines& at(std::size_t k) const { return file.keys[first_key + k]; }
    std::string quote(std::size_t i) const { return quoted_tokens(line(i).tokens); }

    // A finding at line `i`; those of a key begin with its name.
    void add(std::size_t i, bool refused, const std::string& text) {
        const std::size_t number = line(i).number;
        out.findings.push_back(
            {number, refused, filename + ":" + std::to_string(number) + ": " + text});
    }
    void note(std::size_t i, const configuration_key& key, const std::string& text) {
        add(i, false, std::string(key.name) + text);
    }
    void refuse(std::size_t i, const configuration_key& key, const std::string& text) {
        add(i, true, std::string(key.name) + text);
    }

    // Whether `token` is the key line of a key of the file's readers.
    bool known(const std::string& token) const {
        return key_of(token, reading.keys()) ||
               (reading.configuration_lines && key_of(token, configuration_keys()));
    }
    // Whether a key of the file's readers reads line `i`; known once every key is marked.
    bool is_read(std::size_t i) const { return out.read_lines.count(line(i).number) != 0; }
    // The value line under the `n`th key line of key `k` that counts, none for none: a
    // configuration key's value line is no hash line.
    std::size_t value(std::size_t k, std::size_t n) const {
        const std::size_t v = at(k).values[n];
        return v == none || reading.style || !line(v).hash() ? v : none;
    }

    // Line `i` is read by a key.
    void mark(std::size_t i) { out.read_lines.insert(line(i).number); }
    // Key `k` has the value line `value`; an accepted value fills the key's setting.
    void take(std::size_t k, std::size_t value, bool accepted) {
        const configuration_key& key = reading.keys()[k];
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
    c.refuse(value, key, ": the value holds a NUL byte, which no file name or word can hold");
    return false;
}

// The value line of a scalar key: one token of its kind. True when it is.
bool check_scalar_value(key_check& c, const configuration_key& key, std::size_t value) {
    const keyed_line& line = c.line(value);
    const std::string written = " " + c.quote(value);
    if (!nul_free(c, key, value)) return false;
    if (c.known(line.first()))
        c.refuse(value, key,
                 written + ": a key line is read as its value; expected " + expected(key.kind));
    else if (line.tokens.size() > 1)
        c.refuse(value, key, written + ": expected " + expected(key.kind) + " alone on its line");
    else if (!fits(key.kind, line.first()))
        c.refuse(value, key, written + ": expected " + expected(key.kind));
    else
        return true;
    return false;
}

// Refuses the first token of line `i` that is no value of the key's kind.
bool tokens_fit(key_check& c, const configuration_key& key, std::size_t i) {
    if (!nul_free(c, key, i)) return false;
    for (const std::string& token : c.line(i).tokens)
        if (!fits(key.kind, token)) {
            c.refuse(i, key,
                     " " + tool_messages::quoted(token) + ": expected " + expected(key.kind));
            return false;
        }
    return true;
}

// DATA_DIR "across" reads one series per line and every other word one series per column,
// so "Across" or "ACROSS" silently reads the other layout; it is named.
void note_layout_word(key_check& c, const configuration_key& key, std::size_t value) {
    const std::vector<std::string>& tokens = c.line(value).tokens;
    if (key.name != "DATA_DIR" || tokens.size() != 1) return;
    std::string word = tokens.front();
    for (char& letter : word)
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    if (word == "across" && tokens.front() != word)
        c.note(value, key,
               " " + tool_messages::quoted(tokens.front()) +
                   " is not 'across': the data file is read one series per column");
}

// Refuses words written behind the key on its key line: the reader never takes them.
void words_on_key_line(key_check& c, const configuration_key& key, std::size_t key_line) {
    if (c.line(key_line).tokens.size() > 1)
        c.refuse(key_line, key, ": " + words_on_key_line_text(c.line(key_line).tokens));
}

// Refuses a key line without a value line after it, naming the words on a configuration key
// line in the same finding.
void value_missing(key_check& c, const configuration_key& key, std::size_t key_line) {
    const std::string why = key_line + 1 == c.file.lines.size()
                                ? "the file ends after it"
                                : "line " + std::to_string(c.line(key_line + 1).number) +
                                      " is the key line " + c.quote(key_line + 1);
    std::string text = " has no value line (" + why + "); expected " + expected(key.kind);
    if (!c.reading.style && c.line(key_line).tokens.size() > 1)
        text += "; " + words_on_key_line_text(c.line(key_line).tokens);
    c.refuse(key_line, key, text);
}

// Refuses a data line right after the value line `value` that no key reads.
void line_after_value(key_check& c, const configuration_key& key, std::size_t value) {
    const std::size_t next = value + 1;
    if (next < c.file.lines.size() && !c.line(next).hash() && !c.is_read(next))
        c.refuse(next, key,
                 ": " + c.quote(next) + " is not read: only the line after the key line is");
}

// Marks the lines key `k` reads.
void mark_key(key_check& c, std::size_t k) {
    const key_lines& at = c.at(k);
    for (std::size_t n = 0; n < at.keys.size(); ++n) {
        c.mark(at.keys[n]);
        if (c.value(k, n) != none) c.mark(c.value(k, n));
    }
    for (const std::size_t row : at.rows) c.mark(row);
}

// The value under the key line that counts last: a scalar key's last, a list or rows key's
// first, which alone is read.
void check_key(key_check& c, std::size_t k) {
    const configuration_key& key = c.reading.keys()[k];
    const key_lines& at = c.at(k);
    if (at.keys.empty()) return;
    for (const std::size_t later : at.later)
        c.note(later, key,
               " is given again; only the first, on line " +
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
    for (std::size_t n = 0; n + 1 < at.keys.size(); ++n)
        c.note(value, key,
               " " + c.quote(value) + " replaces " + c.quote(at.values[n]) + " of line " +
                   std::to_string(c.line(at.values[n]).number));
}

// A later style key that sets the setting of an earlier one wins over it (EDEGE_FONTWEIGHT
// over NODE_FONTWEIGHT), wherever the two stand in the file.
void note_shared_settings(key_check& c) {
    const std::vector<style_key>& style = style_keys();
    for (std::size_t k = 0; k < style.size(); ++k)
        for (std::size_t e = 0; e < k; ++e) {
            const std::size_t kept = c.used[k], lost = c.used[e];
            if (style[e].setting != style[k].setting || kept == none || lost == none) continue;
            c.note(kept, c.reading.keys()[k],
                   " " + c.quote(kept) + " replaces " + style[e].name + " " + c.quote(lost) +
                       " of line " + std::to_string(c.line(lost).number) +
                       ": both keys set one setting");
        }
}

// Names a key line that no key reads, and the data lines before the first key line once.
void note_unread_lines(key_check& c) {
    for (std::size_t i = 0; i < c.file.lines.size(); ++i) {
        const std::string& token = c.line(i).first();
        if (!c.line(i).hash() || c.is_read(i) || c.known(token)) continue;
        c.add(i, false,
              token == "#" ? c.quote(i) +
                                 " names no key (the key follows '#' without a blank); it is "
                                 "ignored"
                           : "key " + token.substr(1) + " is not " +
                                 (c.reading.style ? "a drawing style key" : "a configuration key") +
                                 "; it is ignored");
    }
    const std::size_t before = c.file.before_keys;
    if (before == 0) return;
    std::string text = c.quote(0) + " comes before any key line; it is ignored";
    if (before == 2) text += ", as is the line after it";
    if (before > 2) text += ", as are the " + std::to_string(before - 1) + " lines after it";
    c.add(0, false, text);
}

// The one pass of `reading` over `file`: every line its keys read is marked before any is
// called unread. Findings in line order.
configuration_check check_lines(const std::string& filename, const keyed_file& file,
                                const reader& reading, driver_settings* into,
                                std::vector<std::optional<std::string>>* values = nullptr) {
    const std::size_t keys = reading.keys().size();
    key_check c{filename,
                file,
                reading,
                into,
                reading.style ? configuration_keys().size() : 0,
                std::vector<std::size_t>(keys, none),
                {}};
    for (std::size_t k = 0; k < keys; ++k) mark_key(c, k);
    // In a shared file, the lines the configuration keys read are read too.
    if (reading.configuration_lines)
        c.out.read_lines.insert(reading.configuration_lines->begin(),
                                reading.configuration_lines->end());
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

// Whether the style file and the configuration file are one file, however spelled.
bool style_is_configuration(const driver_settings& s) {
    std::error_code unknown;  // a name that names no file is no other name of it
    return s.run.dot_cfg_x == s.config_file ||
           std::filesystem::equivalent(s.run.dot_cfg_x, s.config_file, unknown);
}

}  // namespace

const std::vector<configuration_key>& configuration_keys() {
    using k = key_kind;
    using d = driver_settings;
    using r = run_settings;
    using p = gParam;
    constexpr auto run = &d::run;
    constexpr auto params = &d::parameters;
    static const std::vector<configuration_key> keys{
        // The driver's keys; those without a setting have no effect.
        {"SYM_FRQ_DISPLAY_DEPTH_", k::unsigned_number},
        {"DATA_LENGTH", k::unsigned_number, to<&d::data_length>},
        {"DOT_CFG", k::word},
        {"DOT_CFG_X", k::word, to<run, &r::dot_cfg_x>},
        {"PARTITION", k::numbers, to<&d::partition>},
        {"FUTURE_STEPS", k::unsigned_number},
        {"RECENT_PAST", k::unsigned_number},
        {"VERBOSE", k::flag, to<run, &r::verbose>},
        {"DATA_TYPE", k::word, to<&d::data_type>},
        {"DATA_DIR", k::word, to<&d::data_dir>},
        {"NUM_EACH", k::whole_number, to_repeats},
        {"OMEGA_VECTOR", k::symbol_rows},
        {"MAX_DEPTH_ENTROPY", k::unsigned_number},
        {"PRODUCE_LOG", k::flag, to<run, &r::produce_log>},
        {"LOGFILE", k::word, to<run, &r::log_file>},
        {"PRODUCE_GRAPH", k::flag, to<run, &r::produce_graph>},
        {"PRODUCE_MODEL_FILES", k::flag, to<run, &r::produce_models>},
        {"OFFSET_MIN", k::unsigned_number, to<run, &r::first_delay>},
        {"OFFSET_MAX", k::unsigned_number, to<run, &r::last_delay>},
        {"CONCURRENT_PRINT", k::flag, to<run, &r::concurrent_print>},
        // The inference parameters' keys (NUM_EACH above).
        {"EPS_MIN_", k::number, to<params, &p::EPS_MIN_>},
        {"EPS_MAX_", k::number, to<params, &p::EPS_MAX_>},
        {"EPS_STEP_", k::number, to<params, &p::EPS_STEP_>},
        {"ANN_TEST_LEN_", k::unsigned_number, to<params, &p::ANN_TEST_LEN_>},
        {"COL_PRINT", k::flag, to<params, &p::COL_PRINT>},
        {"EVALUATION_DEPTH", k::unsigned_number, to<params, &p::EVALUATION_DEPTH>},
        {"SYN_PREF_LENGTH_", k::unsigned_number, to<params, &p::SYN_PREF_LENGTH_>},
        {"LOOP_COUNT_SYNC_SEARCH_", k::unsigned_number, to<params, &p::LOOP_COUNT_SYNC_SEARCH_>},
        {"MIN_DEV_SYNC_SEARCH_", k::number, to<params, &p::MIN_DEV_SYNC_SEARCH_>},
        {"EXTREMELY_SHORT_", k::flag, to<params, &p::EXTREMELY_SHORT_>},
        {"MIN_STATE_SIZE", k::whole_number, to<params, &p::MIN_STATE_SIZE>},
        {"USE_GAMMA", k::flag, to<params, &p::USE_GAMMA>},
    };
    return keys;
}

keyed_file read_keyed_file(const std::string& filename) {
    constexpr std::size_t quote_bytes = 256;
    keyed_file out;
    std::vector<config_lexer::key_follower> followers;
    for (const auto* table : {&configuration_keys(), &style_reading_keys()})
        for (const configuration_key& key : *table) followers.push_back(follower_of(key));
    out.keys.resize(followers.size());
    // A named input of the run that cannot be opened refuses the run in the open itself.
    config_lexer::line_reader in(filename, data_file::current_read_limits().max_line_bytes);
    if ((out.error = in.error()) != 0) return out;
    bool keyed = false, after_read = false;
    std::string_view text;
    for (std::size_t number = 1; in.next(text); ++number) {
        const std::string_view first = config_lexer::first_token(text);
        if (!config_lexer::is_significant(first)) continue;
        bool read = config_lexer::is_key_token(first);
        for (std::size_t k = 0; k < followers.size(); ++k)
            read = record(out.keys[k], followers[k].next(first), out.lines.size()) || read;
        keyed = keyed || read;
        // A line that no key reads is kept for a quote after one that is read, and first before
        // any key line; the rest are only counted.
        const bool quote = !read && (keyed ? after_read : out.before_keys++ == 0);
        after_read = read;
        if (!read && !quote) continue;  // only counted
        // A quote starts at the first token, so that it holds one however far in that is.
        const std::size_t start = static_cast<std::size_t>(first.data() - text.data());
        out.lines.push_back(
            {number, config_lexer::tokenise(read ? text : text.substr(start, quote_bytes))});
    }
    return out;
}

configuration_check check_configuration_lines(const std::string& filename, const keyed_file& file,
                                              driver_settings& into) {
    return check_lines(filename, file, {false}, &into);
}

bool findings_accepted(const std::vector<key_finding>& findings,
                       const std::set<std::size_t>& read_elsewhere) {
    bool accepted = true;
    for (const key_finding& finding : findings) {
        accepted = accepted && !finding.refused;
        if (finding.refused) tool_messages::refusal(finding.text);
        // Only the notice of an unknown key falls on a line that the other reader reads.
        else if (read_elsewhere.count(finding.line) == 0)
            tool_messages::notice(finding.text);
    }
    return accepted;
}

std::set<std::size_t> style_lines_in_configuration(const driver_settings& s) {
    if (!style_is_configuration(s)) return {};
    return check_lines(s.config_file, s.configuration, {true}, nullptr).read_lines;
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
    const reader style{true, both ? &s.configuration_found.read_lines : nullptr};
    return findings_accepted(check_lines(path, file, style, nullptr, &values.of_key).findings);
}
