// Checks, before the loop, every file the run's outputs will write: that it can be written,
// and that it is none of the files the run reads nor another of its outputs, so that a run
// whose results could not be kept, or would destroy a file, is refused before its work.
#pragma once

#include <string>
#include <vector>

#include "driver/run.h"

// One file the run reads, named as the settings name it.
struct input_file {
    std::string what;           // "data file", "names file", …
    std::string path;           // as given
    std::string option;         // where the path comes from: "-f", "DOT_CFG_X in g.cfg", …
    bool when_present = false;  // read only when it exists (the configuration file)
};
using input_files = std::vector<input_file>;

// Whether `path` can be opened for writing, leaving the file system as it was: an existing
// file is opened without truncation, a missing one is created and removed again. Returns 0,
// or the error number of the failed open.
int write_probe(const std::string& path);

// Why the program a drawing is rendered with cannot be started ("is not found", "is a
// directory, not a program", …), or "" when it can: a name with a "/" must name a regular
// file that may be executed, any other name is looked up on the executable search path,
// where only such a file counts, as when the program is started.
std::string program_fault(const std::string& program);

// Refuses a run whose requested outputs cannot be written (the gamma file, the result log,
// the JSON model file, the directories of the text model files and of the drawings, every
// per-record file name against the longest name and path the file system takes, and the
// drawings' layout program), whose log or gamma file is named "-" (read as standard output
// by many tools, a file here), or whose outputs would overwrite one of `inputs` or one
// another: the gamma file, the log and the JSON model file, and every text model file,
// JSON member and drawing a record of the run could write. Paths are compared as files
// (device and inode, or directory and name for a file not yet there), not as spellings.
// False after a message for each fault. A -w prefix that names an existing directory
// without a closing "/" is named, and the run goes on. `names` are the kept series' names
// (empty when indices stand for them).
bool outputs_writable(const std::vector<std::string>& names, const key_map& keymap,
                      const run_settings& settings, const input_files& inputs);
