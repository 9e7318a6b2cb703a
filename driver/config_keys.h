// The tables of every key that the tool reads from a keyed file: the configuration file's
// keys (the tool's and the inference parameters') and the drawing style file's, each row with
// the kind of value it takes, the rule that finds its value line and the setting it fills.
// One interpreter reads a file by a table: the values fill the settings, and the same read
// finds the values that cannot be used as written and the keys that no reader takes.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct driver_settings;
struct style_values;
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
    size,             // a drawing size: a width, or width,height, in inches, optionally "!"
};

// Which line is a key's value line.
enum class value_line {
    data_line,  // the next line that holds a token, which must be no key line
    any_line,   // whatever line comes next, even one beginning with "#" (the style keys)
};

// What a configuration file fills: the driver's settings and the inference parameters.
struct configured {
    driver_settings& settings;
    gParam& params;
};

// Fills a key's setting from the tokens of its value line, each read whole as its kind.
using key_store = void (*)(configured& into, const std::vector<std::string>& value);

// One key, written without its leading "#", and the setting it fills (none: read for
// nothing, as the keys without effect are, or read into the values of the check).
struct configuration_key {
    std::string_view name;
    key_kind kind;
    key_store store = nullptr;
    value_line rule = value_line::data_line;
    std::string_view replaces = {};  // an earlier key of the table whose setting it sets too
};

// Every key of the configuration file: the driver's twenty and the inference parameters'
// thirteen, NUM_EACH being read by both.
const std::vector<configuration_key>& configuration_keys();

// One line of a keyed file (a configuration or drawing style file) that holds a token and
// is no comment line.
struct keyed_line {
    std::size_t number;               // 1-based
    std::vector<std::string> tokens;  // of the whole line, or of its start (for quotes only)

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

// Reads `filename` once through `config_lexer::line_reader`, tokenised by `config_lexer`;
// the configuration keys say which key lines start a rows block.
keyed_file read_keyed_file(const std::string& filename);

// One fault or notice of the check, at a line of the file.
struct key_finding {
    std::size_t line;  // 1-based
    bool refused;      // a value the run would use cannot be used as written
    std::string text;  // "FILE:LINE: ...", without the tool's prefix
};

// What the check of a keyed file found, and what its keys read.
struct configuration_check {
    std::vector<key_finding> findings;
    std::set<std::string> held;        // the keys given a value
    std::set<std::size_t> read_lines;  // 1-based: the key lines of the keys and their values
};

// Checks the configuration file's lines `file`, read from `filename`, against the
// configuration keys, as `CONFIG` would read them, with the findings in line order, and fills
// `into` from every value that the check accepts, by the key's setting. Refused: a value the
// run uses that is missing (no value line, or a key line where the value should be), that does
// not fill its token as its kind, or that shares its line or block with words that would not
// be read; words on a key line. Named only: a key that is not in the table, a scalar key set
// again (the later value wins), a repeated list or rows key (the first block is read), a data
// line before any key, a DATA_DIR written as "across" in another letter case (it selects the
// column layout). A file that cannot be read has no findings: its keys are all absent. A value
// that holds a NUL byte is refused: no file name or word of the tool can hold one.
configuration_check check_configuration_lines(const std::string& filename, const keyed_file& file,
                                              configured& into);

// Writes every finding to standard error, one line each, a refusal ending as a refusal
// before the run does; false when any was refused. For a configuration file that is also
// the drawing style file, the lines that the style reader reads (1-based numbers in
// `read_elsewhere`), key lines and their value lines, are no unknown keys of the
// configuration file.
bool findings_accepted(const std::vector<key_finding>& findings,
                       const std::set<std::size_t>& read_elsewhere = {});

// The lines of the configuration file that the style keys read, when the drawing style file
// is the configuration file itself; none otherwise.
std::set<std::size_t> style_lines_in_configuration(const driver_settings& settings);

// When the run draws: refuses a style file that cannot be opened (the built-in name
// "dot.cfg" may be absent, which leaves the built-in style), then checks it by the style
// keys, each read by the value line under its last key line, and writes every finding to
// standard error, one line each. Refused besides the configuration file's faults: a value
// line that is the key line of another key, a value that is no drawing size. Named besides:
// EDEGE_FONTWEIGHT over NODE_FONTWEIGHT. Gives the values, those of every drawing of the
// run, in `values` (none when the run draws nothing or the style is built in). A style file
// that is the configuration file is not read again: the lines its configuration keys read
// are read, and what neither reads is left to the configuration file's check to name. False
// when the run is refused.
bool drawing_style_accepted(const driver_settings& settings, style_values& values);
