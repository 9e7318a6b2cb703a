// Probes, before the loop, every file the run's outputs will write, so that a run whose
// results could not be kept is refused before its work is done rather than after it.
#pragma once

#include <string>
#include <vector>

#include "driver/run.h"

// Whether `path` can be opened for writing, leaving the file system as it was: an existing
// file is opened without truncation, a missing one is created and removed again. Returns 0,
// or the error number of the failed open.
int write_probe(const std::string& path);

// Whether the program a drawing is rendered with can be started: a name with a "/" names
// an executable file, any other name is looked up on the executable search path.
bool program_found(const std::string& program);

// Refuses a run whose requested outputs cannot be written: the gamma file, the result log,
// the JSON model file, the directories of the text model files and of the drawings, and
// the drawings' layout program; false after a message for each. `names` are the kept
// series' names (empty when indices stand for them).
bool outputs_writable(const std::vector<std::string>& names, const key_map& keymap,
                      const run_settings& settings);
