// The tables of the keys of the configuration and drawing style files, each row with the kind
// of its value, the rule that finds its value line and the setting it fills, and the one
// interpreter that reads a file by a table, fills the settings and checks the values.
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

// One key, written without its leading "#", and the setting it fills (none for the keys
// without effect and the style keys, whose values the check gives).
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

// One line of a keyed file that holds a token and is no comment line.
struct keyed_line {
    std::size_t number;               // 1-based
    std::vector<std::string> tokens;  // of the whole line, or of its start (for quotes only)

    bool hash() const { return tokens.front().front() == '#'; }
    const std::string& first() const { return tokens.front(); }
};

// The lines of a keyed file that its keys read: key lines, the line after each, rows blocks,
// and for quotes only the start of the line after a value line and of the first line. The
// other lines are only counted, so a large file given for the wrong option costs no memory.
struct keyed_file {
    int error = 0;  // errno of a file that could not be opened; it has no lines then
    std::vector<keyed_line> lines;
    std::size_t before_keys = 0;  // lines before the first key line
};

// Reads `filename` once; the configuration keys say which key lines start a rows block.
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

// Checks `file` against the configuration keys as `CONFIG` reads them, findings in line
// order, and fills `into` from every accepted value. Refused: a used value that is missing,
// not of its kind, holds a NUL byte, or shares its line or block with unread words; words on
// a key line. Named only: an unknown key, a scalar key set again (the later wins), a list or
// rows key repeated (the first is read), data before any key, DATA_DIR "across" in another
// letter case (it selects the column layout).
configuration_check check_configuration_lines(const std::string& filename, const keyed_file& file,
                                              configured& into);

// Writes every finding to standard error; false when any was refused. The lines in
// `read_elsewhere` (1-based), which the style reader reads in a shared file, are no unknown
// keys of the configuration file.
bool findings_accepted(const std::vector<key_finding>& findings,
                       const std::set<std::size_t>& read_elsewhere = {});

// The lines of the configuration file that the style keys read when it is also the drawing
// style file; none otherwise.
std::set<std::size_t> style_lines_in_configuration(const driver_settings& settings);

// "DOT_CFG_X in FILE", or "no DOT_CFG_X: the built-in name": where the style file comes from.
std::string style_file_source(const driver_settings& settings);

// When the run draws, checks the style file by the style keys, each read by the line under
// its last key line, writes the findings and gives the values of every drawing in `values`.
// Refused besides the configuration file's faults: a style file that cannot be opened (but
// for an absent file of the built-in name: the built-in style), a value line that is another
// key's key line, a value that is no drawing size. A style file that is the configuration
// file is not read again. False when the run is refused.
bool drawing_style_accepted(const driver_settings& settings, style_values& values);
