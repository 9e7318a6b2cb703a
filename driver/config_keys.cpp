// Configuration keys and their check: the file's lines are read once, and each key of the
// table found there is followed through them as its `CONFIG` accessor follows it.
#include "driver/config_keys.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <locale>
#include <map>
#include <sstream>
#include <system_error>

#include "automata/gparam.h"
#include "driver/options.h"
#include "foundation/config_lexer.h"
#include "foundation/tool_messages.h"
#include "input/data_reader.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An integer through to the end of the token, in range, with the optional "+" that stream
// input takes. An unsigned takes no minus sign: stream input would wrap it round.
template <class T>
bool whole_integer(std::string_view token, T& value) {
    if (!token.empty() && token.front() == '+') {
        token.remove_prefix(1);
        if (token.empty() || !is_digit(token.front())) return false;
    }
    const char* const end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, value);
    return error == std::errc() && stop == end;
}

// A decimal number through to the end of the token: sign, digits with an optional point and
// fraction, an optional complete exponent. Words such as inf or nan are no numbers to the
// configuration reader either.
bool decimal_syntax(std::string_view t) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < t.size() && is_digit(t[i])) ++i;
        return i - start;
    };
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < t.size() && t[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == t.size();
}

// A token read whole as a value of the setting's type; false leaves the setting as it is.
// A number that a double holds is read as the configuration reader reads it: beyond the
// range it would take the largest finite value instead (a value too small to hold reads
// as 0, as written).
bool read_whole(const std::string& token, unsigned& out) { return whole_integer(token, out); }
bool read_whole(const std::string& token, int& out) { return whole_integer(token, out); }
bool read_whole(const std::string& token, bool& out) {
    int flag;
    if (!whole_integer(token, flag) || (flag != 0 && flag != 1)) return false;
    out = flag == 1;
    return true;
}
bool read_whole(const std::string& token, double& out) {
    if (!decimal_syntax(token)) return false;
    std::istringstream in(token);
    in.imbue(std::locale::classic());
    double value;
    if (!(in >> value)) return false;
    out = value;
    return true;
}
bool read_whole(const std::string& token, std::string& out) {
    out = token;
    return true;
}

// Whether one token of a value is read as written by the key's accessor.
bool fits(key_kind kind, const std::string& token) {
    unsigned natural;
    int whole;
    bool flag;
    double number;
    switch (kind) {
        case key_kind::unsigned_number:
        case key_kind::symbol_rows:
            return read_whole(token, natural);
        case key_kind::whole_number:
            return read_whole(token, whole);
        case key_kind::number:
        case key_kind::numbers:
            return read_whole(token, number);
        case key_kind::flag:
            return read_whole(token, flag);
        case key_kind::word:
            return true;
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
    }
    return "";
}

// ---- the settings the keys fill ----

// A scalar setting takes the value line's one token, a list setting all of them; the
// check has accepted them.
template <class T>
void fill(const std::vector<std::string>& value, T& out) {
    read_whole(value.front(), out);
}
void fill(const std::vector<std::string>& value, std::vector<double>& out) {
    out.assign(value.size(), 0.0);
    for (std::size_t i = 0; i < value.size(); ++i) read_whole(value[i], out[i]);
}

// The setting `member` of the driver's settings, of their run settings, of the inference
// parameters.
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

namespace {

using significant_line = keyed_line;

// The key of the table that a key line's first token names; null for none.
const configuration_key* key_of(std::string_view token,
                                const std::vector<configuration_key>& keys) {
    for (const configuration_key& key : keys)
        if (token.size() == key.name.size() + 1 && token.substr(1) == key.name) return &key;
    return nullptr;
}

using config_lexer::first_token;
using config_lexer::holds_more;

// The file's significant lines, the key lines by their first token, and what the check
// found in them.
class key_check {
public:
    key_check(const std::string& filename, const keyed_file& file, configured* into)
        : found_(filename), lines_(file.lines), before_keys_(file.before_keys), into_(into) {
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].hash()) key_lines_[lines_[i].first()].push_back(i);
    }

    const std::vector<significant_line>& lines() const { return lines_; }
    std::size_t before_keys() const { return before_keys_; }
    // Every line whose first token begins with "#", by that token, each in file order.
    const std::map<std::string, std::vector<std::size_t>>& key_lines() const { return key_lines_; }

    void note(std::size_t index, const std::string& text) { add(index, false, text); }
    void refuse(std::size_t index, const std::string& text) { add(index, true, text); }

    // Whether line `i` exists and is a data line.
    bool data_line(std::size_t i) const { return i < lines_.size() && !lines_[i].hash(); }

    // Refuses a key line at `key_line` that has no data line after it.
    bool value_missing(const configuration_key& key, std::size_t key_line) {
        if (data_line(key_line + 1)) return false;
        const std::string why = key_line + 1 == lines_.size()
                                    ? "the file ends after it"
                                    : "line " + std::to_string(lines_[key_line + 1].number) +
                                          " is the key line " +
                                          quoted_tokens(lines_[key_line + 1].tokens);
        std::string text = std::string(key.name) + " has no value line (" + why + "); expected " +
                           expected(key.kind);
        if (lines_[key_line].tokens.size() > 1)
            text += "; " + words_on_key_line_text(lines_[key_line].tokens);
        refuse(key_line, text);
        return true;
    }

    // Refuses words written behind the key on its key line: the reader never takes them.
    void words_on_key_line(const configuration_key& key, std::size_t key_line) {
        if (lines_[key_line].tokens.size() > 1)
            refuse(key_line,
                   std::string(key.name) + ": " + words_on_key_line_text(lines_[key_line].tokens));
    }

    // Refuses a data line right after the value line `value`: no key reads it.
    void line_after_value(const configuration_key& key, std::size_t value) {
        if (data_line(value + 1))
            refuse(value + 1, unread_after_value_text(key.name, lines_[value + 1].tokens));
    }

    // The key has the value line `value`; an accepted value fills the key's setting.
    void take(const configuration_key& key, std::size_t value, bool accepted) {
        out_.held.insert(std::string(key.name));
        if (accepted && into_ && key.store) key.store(*into_, lines_[value].tokens);
    }

    // Line `i` is read by a key; so is the data line after it, when `value` says so.
    void read(std::size_t i, bool value = false) {
        out_.read_lines.insert(lines_[i].number);
        if (value && data_line(i + 1)) out_.read_lines.insert(lines_[i + 1].number);
    }

    configuration_check done() && {
        out_.findings = std::move(found_).in_line_order();
        return std::move(out_);
    }

private:
    void add(std::size_t index, bool refused, const std::string& text) {
        found_.add(lines_[index].number, refused, text);
    }

    key_findings found_;
    const std::vector<significant_line>& lines_;
    std::size_t before_keys_;
    std::map<std::string, std::vector<std::size_t>> key_lines_;
    configured* into_;
    configuration_check out_;
};

bool holds_nul(const std::string& token) { return token.find('\0') != std::string::npos; }

// Refuses a value line of which a token holds a NUL byte.
bool nul_free(key_check& c, const configuration_key& key, std::size_t value) {
    const std::vector<std::string>& tokens = c.lines()[value].tokens;
    if (std::none_of(tokens.begin(), tokens.end(), holds_nul)) return true;
    c.refuse(value, nul_value_text(key.name));
    return false;
}

// The value line of a scalar key: one token of its kind. True when it is.
bool check_scalar_value(key_check& c, const configuration_key& key, std::size_t value) {
    const significant_line& line = c.lines()[value];
    const std::string written = std::string(key.name) + " " + quoted_tokens(line.tokens);
    if (!nul_free(c, key, value)) return false;
    if (line.tokens.size() > 1)
        c.refuse(value, written + ": expected " + expected(key.kind) + " alone on its line");
    else if (!fits(key.kind, line.first()))
        c.refuse(value, written + ": expected " + expected(key.kind));
    else
        return true;
    return false;
}

// DATA_DIR "across" reads one series per line and every other word one series per column,
// so "Across" or "ACROSS" silently reads the other layout; it is named.
void note_layout_word(key_check& c, const configuration_key& key, std::size_t value) {
    constexpr std::string_view across = "across";
    const std::vector<std::string>& tokens = c.lines()[value].tokens;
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

// `CONFIG::set` reads every key line in turn, the line after each being its value line
// (never itself a key line then), so the last of them gives the value.
void check_scalar(key_check& c, const configuration_key& key,
                  const std::vector<std::size_t>& key_lines) {
    std::vector<std::size_t> read;
    std::size_t consumed = c.lines().size();
    for (const std::size_t i : key_lines)
        if (i != consumed) {
            read.push_back(i);
            consumed = i + 1;
        }
    for (const std::size_t i : read) c.read(i, true);
    const std::size_t used = read.back();
    if (c.value_missing(key, used)) return;
    c.words_on_key_line(key, used);
    c.take(key, used + 1, check_scalar_value(c, key, used + 1));
    note_layout_word(c, key, used + 1);
    c.line_after_value(key, used + 1);
    const std::vector<std::string>& value = c.lines()[used + 1].tokens;
    for (std::size_t k = 0; k + 1 < read.size(); ++k) {
        const significant_line& earlier = c.lines()[read[k] + 1];
        c.note(used + 1, replaced_value_text(key.name, value, earlier.tokens, earlier.number));
    }
}

// The list and rows accessors read the first block of their key only.
void note_later_blocks(key_check& c, const configuration_key& key,
                       const std::vector<std::size_t>& key_lines) {
    for (std::size_t k = 1; k < key_lines.size(); ++k)
        c.note(key_lines[k], std::string(key.name) + " is given again; only the first, on line " +
                                 std::to_string(c.lines()[key_lines[0]].number) + ", is read");
}

// Refuses the first token of line `i` that is no value of the key's kind.
bool tokens_fit(key_check& c, const configuration_key& key, std::size_t i) {
    if (!nul_free(c, key, i)) return false;
    for (const std::string& token : c.lines()[i].tokens)
        if (!fits(key.kind, token)) {
            c.refuse(i, std::string(key.name) + " " + tool_messages::quoted(token) + ": expected " +
                            expected(key.kind));
            return false;
        }
    return true;
}

void check_list(key_check& c, const configuration_key& key,
                const std::vector<std::size_t>& key_lines) {
    note_later_blocks(c, key, key_lines);
    const std::size_t first = key_lines.front();
    c.read(first, true);
    if (c.value_missing(key, first)) return;
    c.words_on_key_line(key, first);
    c.take(key, first + 1, tokens_fit(c, key, first + 1));
    c.line_after_value(key, first + 1);
}

void check_rows(key_check& c, const configuration_key& key,
                const std::vector<std::size_t>& key_lines) {
    note_later_blocks(c, key, key_lines);
    const std::size_t first = key_lines.front();
    for (std::size_t i = first; i == first || c.data_line(i); ++i) c.read(i);
    if (c.value_missing(key, first)) return;
    c.words_on_key_line(key, first);
    c.take(key, first + 1, false);  // the rows fill no setting
    for (std::size_t i = first + 1; c.data_line(i) && tokens_fit(c, key, i);) ++i;
}

void check_key(key_check& c, const configuration_key& key,
               const std::vector<std::size_t>& key_lines) {
    switch (key.kind) {
        case key_kind::numbers:
            return check_list(c, key, key_lines);
        case key_kind::symbol_rows:
            return check_rows(c, key, key_lines);
        default:
            return check_scalar(c, key, key_lines);
    }
}

// Names a hash line that is no key line of the table.
void note_unknown_key(key_check& c, const std::vector<std::size_t>& key_lines) {
    for (const std::size_t i : key_lines)
        c.note(i,
               unknown_key_text(c.lines()[i].first(), c.lines()[i].tokens, "a configuration key"));
}

// Names the data lines before the first key line, once: a file given for the wrong
// option holds many.
void note_lines_before_keys(key_check& c) {
    if (c.before_keys() != 0)
        c.note(0, lines_before_keys_text(c.lines()[0].tokens, c.before_keys()));
}

}  // namespace

keyed_file read_keyed_file(const std::string& filename,
                           const std::vector<configuration_key>& keys) {
    constexpr std::size_t quote_bytes = 256, no_key_yet = static_cast<std::size_t>(-1);
    keyed_file out;
    // A named input of the run that cannot be opened refuses the run in the open itself.
    config_lexer::line_reader in(filename, data_file::current_read_limits().max_line_bytes);
    if ((out.error = in.error()) != 0) return out;
    std::size_t ordinal = 0, after_key = no_key_yet;  // data lines since the last key line
    bool rows_block = false;
    std::string_view text;
    for (std::size_t number = 1; in.next(text); ++number) {
        const std::string_view first = first_token(text);
        if (!config_lexer::is_significant(first)) continue;
        const std::size_t significant = ordinal++;
        bool whole = true;
        if (config_lexer::is_key_token(first)) {
            after_key = 0;
            const configuration_key* key = key_of(first, keys);
            rows_block = key && key->kind == key_kind::symbol_rows;
        } else if (after_key == no_key_yet) {
            if (out.before_keys++ > 0) continue;  // only counted
            whole = false;
        } else if (!rows_block && after_key++ > 0) {
            if (after_key > 2) continue;
            whole = false;
        }
        // A quote starts at the first token, so that it holds one however far in that is.
        const std::size_t start = static_cast<std::size_t>(first.data() - text.data());
        const std::string kept(whole ? text : text.substr(start, quote_bytes));
        out.lines.push_back(
            {number, significant, config_lexer::tokenise(kept), holds_more(text, first)});
    }
    return out;
}

configuration_check check_configuration_lines(const std::string& filename, const keyed_file& file,
                                              configured* into,
                                              const std::vector<configuration_key>& keys) {
    key_check c(filename, file, into);
    for (const auto& [token, lines] : c.key_lines()) {
        if (const configuration_key* key = key_of(token, keys))
            check_key(c, *key, lines);
        else
            note_unknown_key(c, lines);
    }
    note_lines_before_keys(c);
    return std::move(c).done();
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

void key_findings::add(std::size_t line, bool refused, const std::string& text) {
    found_.push_back({line, refused, filename_ + ":" + std::to_string(line) + ": " + text});
}

std::vector<key_finding> key_findings::in_line_order() && {
    std::stable_sort(found_.begin(), found_.end(),
                     [](const key_finding& a, const key_finding& b) { return a.line < b.line; });
    return std::move(found_);
}

std::string quoted_tokens(const std::vector<std::string>& tokens, std::size_t from) {
    constexpr std::size_t longest = 60;
    std::string text;
    for (std::size_t i = from; i < tokens.size() && text.size() <= longest; ++i)
        text += (i > from ? " " : "") + tokens[i];
    if (text.size() > longest) text = text.substr(0, longest) + "...";
    return tool_messages::quoted(text);
}

std::string unknown_key_text(const std::string& token, const std::vector<std::string>& tokens,
                             const std::string& keys) {
    if (token == "#")
        return quoted_tokens(tokens) +
               " names no key (the key follows '#' without a blank); it is ignored";
    return "key " + token.substr(1) + " is not " + keys + "; it is ignored";
}

std::string lines_before_keys_text(const std::vector<std::string>& tokens, std::size_t count) {
    std::string text = quoted_tokens(tokens) + " comes before any key line; it is ignored";
    if (count == 2) text += ", as is the line after it";
    if (count > 2) text += ", as are the " + std::to_string(count - 1) + " lines after it";
    return text;
}

std::string words_on_key_line_text(const std::vector<std::string>& tokens) {
    return quoted_tokens(tokens, 1) + " on the key line is not read: a value goes on the next line";
}

std::string unread_after_value_text(std::string_view key, const std::vector<std::string>& tokens) {
    return std::string(key) + ": " + quoted_tokens(tokens) +
           " is not read: only the line after the key line is";
}

std::string replaced_value_text(std::string_view key, const std::vector<std::string>& used,
                                const std::vector<std::string>& earlier, std::size_t line) {
    return std::string(key) + " " + quoted_tokens(used) + " replaces " + quoted_tokens(earlier) +
           " of line " + std::to_string(line);
}

std::string nul_value_text(std::string_view key) {
    return std::string(key) + ": the value holds a NUL byte, which no file name or word can hold";
}

bool value_fits(key_kind kind, const std::string& token) { return fits(kind, token); }

const char* value_expected(key_kind kind) { return expected(kind); }
