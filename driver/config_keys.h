// The key tables of the configuration and drawing style files, and their check, which follows
// each key of a table through a file by the format's rule, fills the settings and checks the
// values.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct driver_settings;
struct style_values;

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

// Fills a key's setting from the tokens of its value line.
using key_store = void (*)(driver_settings& into, const std::vector<std::string>& value);

// One key, without its leading "#", and the setting it fills (none: no effect, or a style key).
struct configuration_key {
    std::string_view name;
    key_kind kind;
    key_store store = nullptr;
};

// Every key of the configuration file: the driver's and the inference parameters'.
const std::vector<configuration_key>& configuration_keys();

// One line of a keyed file that holds a token and is no comment line.
struct keyed_line {
    std::size_t number;               // 1-based
    std::vector<std::string> tokens;  // of the whole line, or of its start (for quotes only)

    bool hash() const { return tokens.front().front() == '#'; }
    const std::string& first() const { return tokens.front(); }
};

// The lines one key reads of a keyed file (indices into its lines), by the format's rule: its
// key lines that count, the value line under each (the first row for a rows key; none where the
// file ends first), the rows of its block, and its key lines after the block.
struct key_lines {
    std::vector<std::size_t> keys, values, rows, later;
};

// The lines of a keyed file: every hash line and every line a key of either table reads, whole;
// the line after each of these and the first line before any key line, for quotes; the rest only
// counted, so a wrong large file costs no memory.
struct keyed_file {
    int error = 0;  // errno of a file that could not be opened; it has no lines then
    std::vector<keyed_line> lines;
    std::size_t before_keys = 0;  // lines before the first key line
    std::vector<key_lines> keys;  // of each configuration key, then of each style key
};

// Reads `filename` once, following every key of both tables through it.
keyed_file read_keyed_file(const std::string& filename);

// One fault or notice of the check, at a line of the file.
struct key_finding {
    std::size_t line;  // 1-based
    bool refused;      // a value the run would use cannot be used as written
    std::string text;  // "FILE:LINE: ...", without the tool's prefix
};

struct configuration_check {
    std::vector<key_finding> findings;
    std::set<std::string> held;        // the keys given a value
    std::set<std::size_t> read_lines;  // 1-based: the key lines of the keys and their values
};

// Checks `file` against the configuration keys as `CONFIG` reads them, findings in line
// order, and fills `into` from every accepted value.
configuration_check check_configuration_lines(const std::string& filename, const keyed_file& file,
                                              driver_settings& into);

// Writes every finding to standard error; false when any was refused. Lines in
// `read_elsewhere` (read by the style reader in a shared file) are no unknown keys.
bool findings_accepted(const std::vector<key_finding>& findings,
                       const std::set<std::size_t>& read_elsewhere = {});

// The lines the style keys read when the configuration file is the style file too.
std::set<std::size_t> style_lines_in_configuration(const driver_settings& settings);

// "DOT_CFG_X in FILE", or "no DOT_CFG_X: the built-in name": where the style file comes from.
std::string style_file_source(const driver_settings& settings);

// When the run draws, checks the style file, writes the findings and gives the drawings'
// values (an absent built-in name: the built-in style); false when the run is refused.
bool drawing_style_accepted(const driver_settings& settings, style_values& values);
