// The drawing style file, read once before the run into the values every drawing of the run
// uses, and checked in that read by the rule of the configuration file's key check: a key
// that no drawing reads is named, a value that cannot be used is refused.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "driver/config_keys.h"
#include "driver/dot_graph.h"
#include "driver/options.h"

// A style file as read: the values of its keys and what the check found in them.
struct style_read {
    style_values values;
    std::vector<key_finding> findings;
};

// The values of the style keys and the findings of `file`, the lines read from `filename`,
// checked as the run's drawings read them (every key of `style_keys`, each by the value line
// under its last key line, that line being whatever line comes next, even one that begins with
// "#"), with the findings in line order. Refused: a key line with no value line after it, a
// value line that is the key line of another key, a value that is not alone on its line or
// that is no value of its kind (a number, a drawing size), words on a key line, a line right
// after a value line that nothing reads. Named only: a key line that no key reads, a key set
// again (the later value wins), EDEGE_FONTWEIGHT over NODE_FONTWEIGHT, lines before any key
// line. `configuration_lines` are the lines that the configuration file's keys read when the
// file is the configuration file too, else null: those lines are read, and what neither
// reads is left to the configuration file's check to name.
style_read read_style(const std::string& filename, const keyed_file& file,
                      const std::set<std::size_t>* configuration_lines);

// The lines of the configuration file that the style reader reads, when the drawing style
// file is the configuration file itself; none otherwise.
std::set<std::size_t> style_lines_in_configuration(const driver_settings& settings);

// When the run draws: refuses a style file that cannot be opened (the built-in name
// "dot.cfg" may be absent, which leaves the built-in style), then writes every finding of
// its check to standard error, one line each, and gives its values, those of every drawing
// of the run, in `values` (none when the run draws nothing or the style is built in). A
// style file that is the configuration file is not read again. False when the run is
// refused.
bool drawing_style_accepted(const driver_settings& settings, style_values& values);
