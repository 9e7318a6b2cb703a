// The check of the drawing style file before the run: that it can be opened when the run
// draws, and that its keys are read as written, by the rule of the configuration file's key
// check: a key that no drawing reads is named, a value that cannot be used is refused.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "driver/config_keys.h"
#include "driver/options.h"

// The lines (1-based) of `filename` that the style reader reads: every key line of a style
// key and the value line under it.
std::set<std::size_t> style_lines(const std::string& filename);

// Checks `filename` as the run's drawings read it (every key of `style_keys`, each by the
// value line under its last key line, that line being whatever line comes next, even one
// that begins with "#"), with the findings in line order. Refused: a key line with no value
// line after it, a value line that is the key line of another key, a value that is not
// alone on its line or that is no value of its kind (a number, a drawing size), words on a
// key line, a line right after a value line that nothing reads. Named only: a key line
// that no key reads, a key set again (the later value wins), EDEGE_FONTWEIGHT over
// NODE_FONTWEIGHT, lines before any key line. With `also_configuration` the file is the
// configuration file too: the lines its keys read are read, and what neither reads is left
// to the configuration file's check to name. A file that cannot be read has no findings.
std::vector<key_finding> check_style_file(const std::string& filename, bool also_configuration);

// The lines of the configuration file that the style reader reads, when the drawing style
// file is the configuration file itself; none otherwise.
std::set<std::size_t> style_lines_in_configuration(const driver_settings& settings);

// When the run draws: refuses a style file that cannot be opened (the built-in name
// "dot.cfg" may be absent, which leaves the built-in style), then writes every finding of
// its check to standard error, one line each. False when the run is refused.
bool drawing_style_accepted(const driver_settings& settings);
