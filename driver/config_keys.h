// The table of every configuration key that the tool and its inference parameters read,
// with the kind of value each takes and the setting it fills, and the one read of a
// configuration file by it: the values fill the settings, and the same read finds the values
// that cannot be used as written and the keys that no setting takes.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct driver_settings;
class gParam;

// The kind of value of a key, and the accessor of `CONFIG` that reads it.
enum class key_kind {
    unsigned_number,  // `set` of an unsigned: the value line under the last key line
    whole_number,     // `set` of an int
    number,           // `set` of a double
    flag,             // `set` of a bool, written 0 or 1
    word,             // `set` of a string
    numbers,          // `set_vector` of doubles: the value line under the first key line
    symbol_rows,      // `set_vector_vector` of symbols: the data lines of the first block
};

// What a configuration file fills: the driver's settings and the inference parameters.
struct configured {
    driver_settings& settings;
    gParam& params;
};

// Fills a key's setting from the tokens of its value line, each read whole as its kind.
using key_store = void (*)(configured& into, const std::vector<std::string>& value);

// One key, written without its leading "#", and the setting it fills (none: read for
// nothing, as the keys without effect are).
struct configuration_key {
    std::string_view name;
    key_kind kind;
    key_store store = nullptr;
};

// Every key of the configuration file: the driver's twenty and the inference parameters'
// thirteen, NUM_EACH being read by both.
const std::vector<configuration_key>& configuration_keys();

// One line of a keyed file (a configuration or drawing style file) that holds a token and
// is no comment line.
struct keyed_line {
    std::size_t number;               // 1-based
    std::size_t ordinal;              // among the file's lines that hold a token, from 0
    std::vector<std::string> tokens;  // of the whole line, or of its start (for quotes only)
    bool more;                        // the whole line holds more than one token

    bool hash() const { return tokens.front().front() == '#'; }
    const std::string& first() const { return tokens.front(); }
};

// The lines of a keyed file that its keys read, from one pass over the file: every key
// line, the line after each (a value line), every line of a rows block, and, for quotes
// only, the start of the line after a value line and of the first line before any key
// line. The other lines are only counted, so a large file given for the wrong option costs
// no memory.
struct keyed_file {
    int error = 0;  // errno of a file that could not be opened; it has no lines then
    std::vector<keyed_line> lines;
    std::size_t before_keys = 0;  // lines before the first key line
};

// Reads `filename` once through `config_lexer::line_reader`, tokenised by `config_lexer`,
// a byte-order mark at its start skipped; `keys` says which key lines start a rows block.
keyed_file read_keyed_file(const std::string& filename,
                           const std::vector<configuration_key>& keys = configuration_keys());

// One fault or notice of the check, at a line of the file.
struct key_finding {
    std::size_t line;  // 1-based
    bool refused;      // a value the run would use cannot be used as written
    std::string text;  // "FILE:LINE: ...", without the tool's prefix
};

// The findings of one file's check as they are found, handed out in line order (those of
// one line in the order found). Shared with the drawing style file's check.
class key_findings {
public:
    explicit key_findings(const std::string& filename) : filename_(filename) {}
    void add(std::size_t line, bool refused, const std::string& text);
    std::vector<key_finding> in_line_order() &&;

private:
    const std::string& filename_;
    std::vector<key_finding> found_;
};

// The tokens from `from` on, as a quote of a finding: blank-separated, a long run cut short.
std::string quoted_tokens(const std::vector<std::string>& tokens, std::size_t from = 0);
// The notice of a key line that names no key of the file's reader: `token` is its first
// token, `tokens` its start, `keys` what the reader's keys are ("a configuration key").
std::string unknown_key_text(const std::string& token, const std::vector<std::string>& tokens,
                             const std::string& keys);
// The notice of the `count` data lines before the first key line, `tokens` the first's.
std::string lines_before_keys_text(const std::vector<std::string>& tokens, std::size_t count);
// The refusal of the words behind the key on a key line, `tokens` that line's.
std::string words_on_key_line_text(const std::vector<std::string>& tokens);
// The refusal of `key`'s data line `tokens`, right after its value line: no key reads it.
std::string unread_after_value_text(std::string_view key, const std::vector<std::string>& tokens);
// The notice of `key`'s value `used` replacing its earlier value `earlier` of line `line`.
std::string replaced_value_text(std::string_view key, const std::vector<std::string>& used,
                                const std::vector<std::string>& earlier, std::size_t line);

// What the check of a configuration file found, and what its keys read.
struct configuration_check {
    std::vector<key_finding> findings;
    std::set<std::string> held;        // the keys given a value
    std::set<std::size_t> read_lines;  // 1-based: the key lines of the keys and their values
};

// Checks the lines `file` read from `filename` against `keys`, as `CONFIG` would read them, with
// the findings in line order; fills `into` (when given) from every value that the check accepts, by
// the key's setting. Refused: a value the run uses that is missing (no value line, or a key line
// where the value should be), that does not fill its token as its kind, or that shares its line or
// block with words that would not be read; words on a key line. Named only: a key that is not in
// `keys`, a scalar key set again (the later value wins), a repeated list or rows key (the first
// block is read), a data line before any key, a DATA_DIR written as "across" in another letter case
// (it selects the column layout). A file that cannot be read has no findings: its keys are all
// absent. A value that holds a NUL byte is refused: no file name or word of the tool can hold one.
// One pass over the file.
configuration_check check_configuration_lines(
    const std::string& filename, const keyed_file& file, configured* into = nullptr,
    const std::vector<configuration_key>& keys = configuration_keys());

// Writes every finding to standard error, one line each, a refusal ending as a refusal
// before the run does; false when any was refused. For a configuration file that is also
// the drawing style file, the lines that the style reader reads (1-based numbers in
// `read_elsewhere`), key lines and their value lines, are no unknown keys of the
// configuration file.
bool findings_accepted(const std::vector<key_finding>& findings,
                       const std::set<std::size_t>& read_elsewhere = {});

// The refusal of `key`'s value that holds a NUL byte.
std::string nul_value_text(std::string_view key);

// Whether `token` is read whole as a value of `kind`, by the rule of the check above.
bool value_fits(key_kind kind, const std::string& token);
// What a value of `kind` is, for a message: "a finite number", "0 or 1", …
const char* value_expected(key_kind kind);
