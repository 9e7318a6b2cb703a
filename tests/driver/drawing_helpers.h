// Helpers of the drawing tests: a stand-in layout program that records its arguments,
// a syntax check with the installed layout program, and the PNG signature.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "driver/config_keys.h"
#include "driver/dot_graph.h"
#include "driver/options.h"
#include "tests/scratch_dir.h"

// Writes a stand-in layout program into `dir` that writes its arguments, one a line, to
// args.txt beside itself; returns its path.
inline std::string recording_program(const scratch_dir& dir) {
    const std::string path = dir.write(
        "record-args",
        "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n");
    chmod(path.c_str(), 0755);
    return path;
}

// True when the installed layout program reads the file without a syntax error.
inline bool dot_parses(const std::string& path) {
    const std::string cmd = "dot -Tcanon '" + path + "' > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The style a run's drawings take from the style file `path`, read by the run's own check.
inline drawing_style style_of(const std::string& path) {
    driver_settings s;
    s.run.produce_graph = true;
    s.run.dot_cfg_x = path;
    style_values values;
    drawing_style_accepted(s, values);
    return crossed_style(values);
}

inline bool is_png(const std::string& path) {
    return read_file(path).substr(0, 8) == std::string("\x89PNG\r\n\x1a\n", 8);
}
