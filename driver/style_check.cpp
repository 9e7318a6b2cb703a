// The drawing style file: its lines are read once, and every key is followed through them
// as `CONFIG` follows it, so that the check and the drawings read one value.
#include "driver/style_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "driver/dot_graph.h"
#include "foundation/tool_messages.h"

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

using style_line = keyed_line;

// The line after line `i`, when it is kept; the line after a key line always is.
std::size_t next_line(const std::vector<style_line>& lines, std::size_t i) {
    return i + 1 < lines.size() && lines[i + 1].ordinal == lines[i].ordinal + 1 ? i + 1 : none;
}

// One key line that `CONFIG::set` reads, and its value line (none at the end of the file).
struct key_read {
    std::size_t key;
    std::size_t value;
};

// The key lines of `token` as `CONFIG::set` reads them: each with the next significant
// line as its value, whatever that line holds, the search for the next key line going on
// after the value line (so a value line is never a key line of its own key).
std::vector<key_read> value_reads(const std::vector<style_line>& lines, const std::string& token) {
    std::vector<key_read> reads;
    std::size_t consumed = none;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == consumed || lines[i].first() != token) continue;
        const std::size_t value = next_line(lines, i);
        reads.push_back({i, value});
        if (value == none) break;
        consumed = value;
    }
    return reads;
}

std::string token_of(std::string_view name) { return "#" + std::string(name); }

// Marks the key line and the value line of every read.
void mark_reads(const std::vector<key_read>& reads, std::vector<bool>& read) {
    for (const key_read& r : reads) {
        read[r.key] = true;
        if (r.value != none) read[r.value] = true;
    }
}

// A drawing size as the layout program reads it: a width, or width and height, in inches,
// each a number, optionally followed by "!" (scale up to the size as well as down).
bool drawing_size(std::string size) {
    if (!size.empty() && size.back() == '!') size.pop_back();
    const std::size_t comma = size.find(',');
    if (comma == std::string::npos) return value_fits(key_kind::number, size);
    return value_fits(key_kind::number, size.substr(0, comma)) &&
           value_fits(key_kind::number, size.substr(comma + 1));
}

bool fits(style_value kind, const std::string& value) {
    switch (kind) {
        case style_value::word:
            return true;
        case style_value::number:
            return value_fits(key_kind::number, value);
        case style_value::size:
            return drawing_size(value);
    }
    return false;
}

std::string expected(style_value kind) {
    switch (kind) {
        case style_value::word:
            return value_expected(key_kind::word);
        case style_value::number:
            return value_expected(key_kind::number);
        case style_value::size:
            return "a size in inches: a width or width,height of numbers, optionally followed by "
                   "'!'";
    }
    return "";
}

// The file's lines, which of them some key reads, and what the check found.
class style_check {
public:
    // `configuration_lines`: the lines the configuration file's keys read, when the file is
    // also the configuration file.
    style_check(const std::string& filename, const keyed_file& file,
                const std::set<std::size_t>* configuration_lines)
        : found_(filename),
          lines_(file.lines),
          before_keys_(file.before_keys),
          also_configuration_(configuration_lines != nullptr),
          read_(lines_.size(), false) {
        if (also_configuration_)
            for (std::size_t i = 0; i < lines_.size(); ++i)
                read_[i] = configuration_lines->count(lines_[i].number) != 0;
    }

    const std::vector<style_line>& lines() const { return lines_; }
    std::size_t before_keys() const { return before_keys_; }
    bool read(std::size_t i) const { return read_[i]; }

    void mark(const std::vector<key_read>& reads) { mark_reads(reads, read_); }

    // The key whose key line `token` is: a style key, or a configuration key when the file
    // is both; null for none.
    const char* key_named(const std::string& token) const {
        for (const style_key& key : style_keys())
            if (token == token_of(key.name)) return key.name;
        if (also_configuration_)
            for (const configuration_key& key : configuration_keys())
                if (token == token_of(key.name)) return key.name.data();
        return nullptr;
    }

    void note(std::size_t i, const std::string& text) { add(i, false, text); }
    void refuse(std::size_t i, const std::string& text) { add(i, true, text); }

    std::vector<key_finding> findings() && { return std::move(found_).in_line_order(); }

private:
    void add(std::size_t i, bool refused, const std::string& text) {
        found_.add(lines_[i].number, refused, text);
    }

    key_findings found_;
    const std::vector<style_line>& lines_;
    std::size_t before_keys_;
    bool also_configuration_;
    std::vector<bool> read_;
};

// The value line of the key line that gives the key its value.
void check_value(style_check& c, const style_key& key, std::size_t value) {
    const style_line& line = c.lines()[value];
    const std::string written = std::string(key.name) + " " + quoted_tokens(line.tokens);
    if (std::any_of(line.tokens.begin(), line.tokens.end(),
                    [](const std::string& t) { return t.find('\0') != std::string::npos; }))
        c.refuse(value, nul_value_text(key.name));
    else if (c.key_named(line.first()))
        c.refuse(value,
                 written + ": a key line is read as its value; expected " + expected(key.value));
    else if (line.more)
        c.refuse(value, written + ": expected " + expected(key.value) + " alone on its line");
    else if (!fits(key.value, line.first()))
        c.refuse(value, written + ": expected " + expected(key.value));
    const std::size_t after = next_line(c.lines(), value);
    if (after != none && !c.lines()[after].hash() && !c.read(after))
        c.refuse(after, unread_after_value_text(key.name, c.lines()[after].tokens));
}

// A key read by the last of its key lines: its value, and the earlier values it replaces.
void check_style_key(style_check& c, const style_key& key, const std::vector<key_read>& reads) {
    const key_read& used = reads.back();
    const style_line& key_line = c.lines()[used.key];
    if (key_line.more)
        c.refuse(used.key, std::string(key.name) + ": " + words_on_key_line_text(key_line.tokens));
    if (used.value == none) {
        c.refuse(used.key, std::string(key.name) +
                               " has no value line (the file ends after it); expected " +
                               expected(key.value));
        return;
    }
    check_value(c, key, used.value);
    for (std::size_t k = 0; k + 1 < reads.size(); ++k) {
        const style_line& earlier = c.lines()[reads[k].value];
        c.note(used.value, replaced_value_text(key.name, c.lines()[used.value].tokens,
                                               earlier.tokens, earlier.number));
    }
}

// A later key of the reading order that sets the setting of an earlier one wins over it
// (EDEGE_FONTWEIGHT over NODE_FONTWEIGHT), wherever the two stand in the file.
void note_shared_settings(style_check& c, const std::vector<std::size_t>& used_values) {
    const std::vector<style_key>& keys = style_keys();
    for (std::size_t later = 0; later < keys.size(); ++later)
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (keys[earlier].setting != keys[later].setting) continue;
            const std::size_t kept = used_values[later], lost = used_values[earlier];
            if (kept == none || lost == none) continue;
            c.note(kept, std::string(keys[later].name) + " " +
                             quoted_tokens(c.lines()[kept].tokens) + " replaces " +
                             keys[earlier].name + " " + quoted_tokens(c.lines()[lost].tokens) +
                             " of line " + std::to_string(c.lines()[lost].number) +
                             ": both keys set one setting");
        }
}

// Names a key line that no key reads, and the data lines before the first key line.
void note_unread_lines(style_check& c) {
    for (std::size_t i = 0; i < c.lines().size(); ++i) {
        const style_line& line = c.lines()[i];
        if (line.hash() && !c.read(i))
            c.note(i, unknown_key_text(line.first(), line.tokens, "a drawing style key"));
    }
    if (c.before_keys() != 0)
        c.note(0, lines_before_keys_text(c.lines()[0].tokens, c.before_keys()));
}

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

// The reads of every style key, in the keys' order.
std::vector<std::vector<key_read>> reads_of(const keyed_file& file) {
    std::vector<std::vector<key_read>> reads;
    for (const style_key& key : style_keys())
        reads.push_back(value_reads(file.lines, token_of(key.name)));
    return reads;
}

// The lines (1-based) that the style keys read: every key line and its value line.
std::set<std::size_t> style_lines_of(const keyed_file& file) {
    std::set<std::size_t> numbers;
    for (const std::vector<key_read>& reads : reads_of(file))
        for (const key_read& r : reads) {
            numbers.insert(file.lines[r.key].number);
            if (r.value != none) numbers.insert(file.lines[r.value].number);
        }
    return numbers;
}

// The values the key lines give: each key's last read that has a value line.
style_values values_of(const keyed_file& file, const std::vector<std::vector<key_read>>& reads) {
    style_values values;
    for (std::size_t k = 0; k < reads.size(); ++k)
        for (const key_read& r : reads[k])
            if (r.value != none) values.of_key[k] = file.lines[r.value].first();
    return values;
}

}  // namespace

style_read read_style(const std::string& filename, const keyed_file& file,
                      const std::set<std::size_t>* configuration_lines) {
    const bool also_configuration = configuration_lines != nullptr;
    const std::vector<std::vector<key_read>> reads = reads_of(file);
    style_read out{values_of(file, reads), {}};
    style_check c(filename, file, configuration_lines);
    const std::vector<style_key>& keys = style_keys();
    std::vector<std::size_t> used_values;
    for (const std::vector<key_read>& r : reads) {
        c.mark(r);
        used_values.push_back(r.empty() ? none : r.back().value);
    }
    // Every line a key reads is known before a line after a value is called unread.
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (!reads[k].empty()) check_style_key(c, keys[k], reads[k]);
    note_shared_settings(c, used_values);
    // The configuration file's check names what neither reads.
    if (!also_configuration) note_unread_lines(c);
    out.findings = std::move(c).findings();
    return out;
}

std::set<std::size_t> style_lines_in_configuration(const driver_settings& s) {
    if (!style_is_configuration(s)) return {};
    return style_lines_of(s.configuration);
}

bool drawing_style_accepted(const driver_settings& s, style_values& values) {
    values = style_values();
    if (!s.run.produce_graph) return true;
    const std::string& path = s.run.dot_cfg_x;
    const bool keyed = s.keys_in_file.count("DOT_CFG_X") != 0;
    const bool both = style_is_configuration(s);
    const keyed_file read = both ? keyed_file() : read_keyed_file(path);
    const keyed_file& file = both ? s.configuration : read;
    // Without the key, a missing style file under the built-in name is the built-in style.
    if (file.error == ENOENT && !keyed) return true;
    if (file.error != 0) {
        tool_messages::refusal(
            "cannot open drawing style file " + tool_messages::quoted(path) + " (" +
            (keyed ? "DOT_CFG_X in " + s.config_file : "no DOT_CFG_X: the built-in name") +
            "): " + std::strerror(file.error));
        return false;
    }
    style_read style = read_style(path, file, both ? &s.configuration_found.read_lines : nullptr);
    const bool accepted = findings_accepted(style.findings);
    values = std::move(style.values);
    return accepted;
}
