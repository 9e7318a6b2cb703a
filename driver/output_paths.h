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

// Whether the program a drawing is rendered with can be started: a name with a "/" names
// an executable file, any other name is looked up on the executable search path.
bool program_found(const std::string& program);

// Refuses a run whose requested outputs cannot be written (the gamma file, the result log,
// the JSON model file, the directories of the text model files and of the drawings, and
// the drawings' layout program), or whose outputs would overwrite one of `inputs` or one
// another: the gamma file, the log and the JSON model file, and every text model file,
// JSON member and drawing a record of the run could write. Paths are compared as files
// (device and inode, or directory and name for a file not yet there), not as spellings.
// False after a message for each fault. `names` are the kept series' names (empty when
// indices stand for them).
bool outputs_writable(const std::vector<std::string>& names, const key_map& keymap,
                      const run_settings& settings, const input_files& inputs);
