// The table of every configuration key that the tool and its inference parameters read,
// with the kind of value each takes, and the check of a configuration file against it:
// the values the run will use must read whole as their kind, and other keys are named.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// One key, written without its leading "#".
struct configuration_key {
    std::string_view name;
    key_kind kind;
};

// Every key of the configuration file: the driver's twenty and the inference parameters'
// thirteen, NUM_EACH being read by both.
const std::vector<configuration_key>& configuration_keys();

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

// Checks the key lines of `filename` against `keys`, as `CONFIG` would read them, with
// the findings in line order. Refused: a value the run uses that is missing (no value line,
// or a key line where the value should be), that does not fill its token as its kind, or
// that shares its line or block with words that would not be read; words on a key line.
// Named only: a key that is not in `keys`, a scalar key set again (the later value wins), a
// repeated list or rows key (the first block is read), a data line before any key, a
// DATA_DIR written as "across" in another letter case (it selects the column layout). A file
// that cannot be read has no findings: its keys are all absent. One pass over the file.
std::vector<key_finding> check_configuration_file(
    const std::string& filename, const std::vector<configuration_key>& keys = configuration_keys());

// Writes every finding of the configuration file to standard error, one line each; false
// when any was refused. For a configuration file that is also the drawing style file, the
// lines that the style reader reads (1-based numbers in `read_elsewhere`), key lines and
// their value lines, are no unknown keys of the configuration file.
bool configuration_file_accepted(const std::string& filename,
                                 const std::set<std::size_t>& read_elsewhere = {});

// Whether `token` is read whole as a value of `kind`, by the rule of the check above.
bool value_fits(key_kind kind, const std::string& token);
// What a value of `kind` is, for a message: "a finite number", "0 or 1", …
const char* value_expected(key_kind kind);
