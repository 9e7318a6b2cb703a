// The key tables and their one interpreter: a keyed file's lines are read once, and each key
// is followed through them as its reader follows it.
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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A token read whole as a value of the setting's type; false leaves the setting as it is. An
// unsigned takes no minus sign, which stream input would wrap round.
template <class T>
bool read_whole(std::string_view token, T& value) {
    if (!token.empty() && token.front() == '+') {
        token.remove_prefix(1);
        if (token.empty() || !is_digit(token.front())) return false;
    }
    const char* const end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, value);
    return error == std::errc() && stop == end;
}

// A decimal number through to the end of the token, with an optional complete exponent; inf
// and nan are no numbers to the configuration reader either.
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

bool read_whole(const std::string& token, bool& out) {
    int flag;
    if (!read_whole(std::string_view(token), flag) || (flag != 0 && flag != 1)) return false;
    out = flag == 1;
    return true;
}
// A number that a double holds is read as the configuration reader reads it: beyond the
// range it would take the largest finite value instead (one too small to hold reads as 0).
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

// Whether one token of a value is read as written by the key's accessor.
bool fits(key_kind kind, const std::string& token) {
    const auto reads = [&token](auto value) { return read_whole(token, value); };
    switch (kind) {
        case key_kind::unsigned_number:
        case key_kind::symbol_rows:
            return reads(0u);
        case key_kind::whole_number:
            return reads(0);
        case key_kind::number:
        case key_kind::numbers:
            return reads(0.0);
        case key_kind::flag:
            return reads(false);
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
    read_whole(value.front(), out);
}
void fill(const std::vector<std::string>& value, std::vector<double>& out) {
    out.assign(value.size(), 0.0);
    for (std::size_t i = 0; i < value.size(); ++i) read_whole(value[i], out[i]);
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

// The style keys as rows of the interpreter; a key that sets an earlier one's setting replaces it.
const std::vector<configuration_key>& style_reading_keys() {
    static const std::vector<configuration_key> keys = [] {
        const std::vector<style_key>& style = style_keys();
        std::vector<configuration_key> rows;
        for (std::size_t k = 0; k < style.size(); ++k) {
            rows.push_back({style[k].name, style[k].value, nullptr, value_line::any_line});
            for (std::size_t e = 0; e < k; ++e)
                if (style[e].setting == style[k].setting) rows.back().replaces = style[e].name;
        }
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

// One reader of a keyed file: its keys, their noun in a notice, and in a shared file the
// configuration keys' lines (1-based).
struct key_reading {
    const std::vector<configuration_key>& keys;
    const char* noun;
    const std::set<std::size_t>* configuration_lines = nullptr;
};

// One pass of a reader over a file's lines: what its keys read and give, and the findings.
class key_check {
public:
    key_check(const std::string& filename, const keyed_file& file, const key_reading& reading,
              configured* into)
        : filename_(filename),
          lines_(file.lines),
          before_keys_(file.before_keys),
          reading_(reading),
          into_(into),
          read_(lines_.size(), false),
          used_(reading.keys.size(), none) {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].hash()) key_lines_[lines_[i].first()].push_back(i);
            if (reading.configuration_lines)
                read_[i] = reading.configuration_lines->count(lines_[i].number) != 0;
        }
    }

    const std::vector<keyed_line>& lines() const { return lines_; }
    const key_reading& reading() const { return reading_; }
    // The lines whose first token is `#` + `name`, in file order.
    const std::vector<std::size_t>& key_lines(std::string_view name) const {
        static const std::vector<std::size_t> no_lines;
        const auto found = key_lines_.find("#" + std::string(name));
        return found == key_lines_.end() ? no_lines : found->second;
    }

    void note(std::size_t index, const std::string& text) { add(index, false, text); }
    void refuse(std::size_t index, const std::string& text) { add(index, true, text); }

    // Whether line `i` exists and is a data line.
    bool data_line(std::size_t i) const { return i < lines_.size() && !lines_[i].hash(); }
    // The value line of the key line `i` by the key's rule; none when there is none.
    std::size_t value_of(const configuration_key& key, std::size_t i) const {
        if (key.rule == value_line::any_line) return i + 1 < lines_.size() ? i + 1 : none;
        return data_line(i + 1) ? i + 1 : none;
    }
    // Whether a key of the file's readers reads line `i`; known once every key is marked.
    bool is_read(std::size_t i) const { return read_[i]; }
    // Whether `token` is the key line of a key of the file's readers.
    bool known(const std::string& token) const {
        return key_of(token, reading_.keys) ||
               (reading_.configuration_lines && key_of(token, configuration_keys()));
    }

    // Line `i` is read by a key.
    void mark(std::size_t i) {
        read_[i] = true;
        out_.read_lines.insert(lines_[i].number);
    }

    // The key has the value line `value`; an accepted value fills the key's setting.
    void take(const configuration_key& key, std::size_t value, bool accepted) {
        out_.held.insert(std::string(key.name));
        used_[static_cast<std::size_t>(&key - reading_.keys.data())] = value;
        if (accepted && into_ && key.store) key.store(*into_, lines_[value].tokens);
    }
    // The value line that gives the key `name` its value; none when the key has none.
    std::size_t used_value(std::string_view name) const {
        const configuration_key* key = key_of("#" + std::string(name), reading_.keys);
        return key ? used_[key - reading_.keys.data()] : none;
    }

    std::size_t before_keys() const { return before_keys_; }
    // The first token of each key's value line.
    std::vector<std::optional<std::string>> values() const {
        std::vector<std::optional<std::string>> values(used_.size());
        for (std::size_t k = 0; k < used_.size(); ++k)
            if (used_[k] != none) values[k] = lines_[used_[k]].first();
        return values;
    }

    configuration_check done() && {
        std::stable_sort(
            out_.findings.begin(), out_.findings.end(),
            [](const key_finding& a, const key_finding& b) { return a.line < b.line; });
        return std::move(out_);
    }

private:
    void add(std::size_t index, bool refused, const std::string& text) {
        const std::size_t line = lines_[index].number;
        out_.findings.push_back(
            {line, refused, filename_ + ":" + std::to_string(line) + ": " + text});
    }

    const std::string& filename_;
    const std::vector<keyed_line>& lines_;
    std::size_t before_keys_;
    const key_reading& reading_;
    configured* into_;
    std::map<std::string, std::vector<std::size_t>> key_lines_;
    std::vector<bool> read_;
    std::vector<std::size_t> used_;
    configuration_check out_;
};

// Refuses a value line of which a token holds a NUL byte.
bool nul_free(key_check& c, const configuration_key& key, std::size_t value) {
    const std::vector<std::string>& tokens = c.lines()[value].tokens;
    if (std::none_of(tokens.begin(), tokens.end(),
                     [](const std::string& t) { return t.find('\0') != std::string::npos; }))
        return true;
    c.refuse(value, std::string(key.name) +
                        ": the value holds a NUL byte, which no file name or word can hold");
    return false;
}

// The value line of a scalar key: one token of its kind. True when it is.
bool check_scalar_value(key_check& c, const configuration_key& key, std::size_t value) {
    const keyed_line& line = c.lines()[value];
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

// Refuses words written behind the key on its key line: the reader never takes them.
void words_on_key_line(key_check& c, const configuration_key& key, std::size_t key_line) {
    if (c.lines()[key_line].tokens.size() > 1)
        c.refuse(key_line,
                 std::string(key.name) + ": " + words_on_key_line_text(c.lines()[key_line].tokens));
}

// Refuses a key line without a value line after it, naming the words on a configuration key
// line in the same finding.
void value_missing(key_check& c, const configuration_key& key, std::size_t key_line) {
    const std::vector<keyed_line>& lines = c.lines();
    const std::string why = key_line + 1 == lines.size()
                                ? "the file ends after it"
                                : "line " + std::to_string(lines[key_line + 1].number) +
                                      " is the key line " +
                                      quoted_tokens(lines[key_line + 1].tokens);
    std::string text =
        std::string(key.name) + " has no value line (" + why + "); expected " + expected(key.kind);
    if (key.rule == value_line::data_line && lines[key_line].tokens.size() > 1)
        text += "; " + words_on_key_line_text(lines[key_line].tokens);
    c.refuse(key_line, text);
}

// Refuses a data line right after the value line `value` that no key reads.
void line_after_value(key_check& c, const configuration_key& key, std::size_t value) {
    if (c.data_line(value + 1) && !c.is_read(value + 1))
        c.refuse(value + 1, std::string(key.name) + ": " +
                                quoted_tokens(c.lines()[value + 1].tokens) +
                                " is not read: only the line after the key line is");
}

// The key lines that `CONFIG::set` reads, each taking the line after it as its value line;
// the last gives the value.
std::vector<std::size_t> scalar_reads(const key_check& c, const configuration_key& key) {
    std::vector<std::size_t> read;
    std::size_t consumed = none;
    for (const std::size_t i : c.key_lines(key.name))
        if (i != consumed) {
            read.push_back(i);
            consumed = i + 1;
        }
    return read;
}

// Marks the lines a key reads.
void mark_key(key_check& c, const configuration_key& key) {
    const std::vector<std::size_t>& lines = c.key_lines(key.name);
    if (lines.empty()) return;
    if (key.kind == key_kind::symbol_rows) {
        for (std::size_t i = lines.front(); i == lines.front() || c.data_line(i); ++i) c.mark(i);
        return;
    }
    const std::vector<std::size_t> reads = key.kind == key_kind::numbers
                                               ? std::vector<std::size_t>{lines.front()}
                                               : scalar_reads(c, key);
    for (const std::size_t i : reads) {
        c.mark(i);
        if (c.value_of(key, i) != none) c.mark(i + 1);
    }
}

void check_scalar(key_check& c, const configuration_key& key) {
    const std::vector<std::size_t> read = scalar_reads(c, key);
    const std::size_t used = read.back();
    const bool missing = c.value_of(key, used) == none;
    if (missing && key.rule == value_line::data_line) return value_missing(c, key, used);
    words_on_key_line(c, key, used);
    if (missing) return value_missing(c, key, used);
    c.take(key, used + 1, check_scalar_value(c, key, used + 1));
    note_layout_word(c, key, used + 1);
    line_after_value(c, key, used + 1);
    const std::vector<std::string>& value = c.lines()[used + 1].tokens;
    for (std::size_t k = 0; k + 1 < read.size(); ++k) {
        const keyed_line& earlier = c.lines()[read[k] + 1];
        c.note(used + 1, std::string(key.name) + " " + quoted_tokens(value) + " replaces " +
                             quoted_tokens(earlier.tokens) + " of line " +
                             std::to_string(earlier.number));
    }
}

// The list and rows accessors read the first block of their key only.
void note_later_blocks(key_check& c, const configuration_key& key) {
    const std::vector<std::size_t>& lines = c.key_lines(key.name);
    for (std::size_t k = 1; k < lines.size(); ++k)
        c.note(lines[k], std::string(key.name) + " is given again; only the first, on line " +
                             std::to_string(c.lines()[lines[0]].number) + ", is read");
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

// A list key reads the line after its first key line, a rows key the data lines after it.
void check_block(key_check& c, const configuration_key& key) {
    note_later_blocks(c, key);
    const std::size_t first = c.key_lines(key.name).front();
    if (c.value_of(key, first) == none) return value_missing(c, key, first);
    words_on_key_line(c, key, first);
    if (key.kind == key_kind::numbers) {
        c.take(key, first + 1, tokens_fit(c, key, first + 1));
        return line_after_value(c, key, first + 1);
    }
    c.take(key, first + 1, false);  // the rows fill no setting
    for (std::size_t i = first + 1; c.data_line(i) && tokens_fit(c, key, i);) ++i;
}

void check_key(key_check& c, const configuration_key& key) {
    if (c.key_lines(key.name).empty()) return;
    if (key.kind == key_kind::numbers || key.kind == key_kind::symbol_rows)
        return check_block(c, key);
    check_scalar(c, key);
}

// A later key that sets the setting of an earlier one wins over it (EDEGE_FONTWEIGHT over
// NODE_FONTWEIGHT), wherever the two stand in the file.
void note_shared_settings(key_check& c) {
    for (const configuration_key& key : c.reading().keys) {
        if (key.replaces.empty()) continue;
        const std::size_t kept = c.used_value(key.name), lost = c.used_value(key.replaces);
        if (kept == none || lost == none) continue;
        c.note(kept, std::string(key.name) + " " + quoted_tokens(c.lines()[kept].tokens) +
                         " replaces " + std::string(key.replaces) + " " +
                         quoted_tokens(c.lines()[lost].tokens) + " of line " +
                         std::to_string(c.lines()[lost].number) + ": both keys set one setting");
    }
}

// Names a key line that no key reads, and the data lines before the first key line once.
void note_unread_lines(key_check& c) {
    for (std::size_t i = 0; i < c.lines().size(); ++i) {
        const keyed_line& line = c.lines()[i];
        if (!line.hash() || c.is_read(i) || c.known(line.first())) continue;
        const std::string& token = line.first();
        c.note(i, token == "#" ? quoted_tokens(line.tokens) +
                                     " names no key (the key follows '#' without a blank); it "
                                     "is ignored"
                               : "key " + token.substr(1) + " is not " + c.reading().noun +
                                     "; it is ignored");
    }
    if (c.before_keys() == 0) return;
    std::string text =
        quoted_tokens(c.lines()[0].tokens) + " comes before any key line; it is ignored";
    if (c.before_keys() == 2) text += ", as is the line after it";
    if (c.before_keys() > 2)
        text += ", as are the " + std::to_string(c.before_keys() - 1) + " lines after it";
    c.note(0, text);
}

// The one pass of `reading` over `file`: every line its keys read is marked before any is
// called unread.
configuration_check check_lines(const std::string& filename, const keyed_file& file,
                                const key_reading& reading, configured* into,
                                std::vector<std::optional<std::string>>* values = nullptr) {
    key_check c(filename, file, reading, into);
    for (const configuration_key& key : reading.keys) mark_key(c, key);
    for (const configuration_key& key : reading.keys) check_key(c, key);
    note_shared_settings(c);
    // For a shared file, the configuration file's check names what neither reads.
    if (!reading.configuration_lines) note_unread_lines(c);
    if (values) *values = c.values();
    return std::move(c).done();
}

const key_reading configuration_reading{configuration_keys(), "a configuration key"};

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
    const key_reading style{style_reading_keys(), "a drawing style key"};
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
    const key_reading style{style_reading_keys(), "a drawing style key",
                            both ? &s.configuration_found.read_lines : nullptr};
    return findings_accepted(check_lines(path, file, style, nullptr, &values.of_key).findings);
}
