// The plan of a run's outputs, made and checked before the loop: every file the run writes,
// with its noun, option and path, and the rule that names the files of its records. A run
// whose results could not be kept, or would destroy a file, is refused before its work.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/dot_graph.h"
#include "driver/output_file.h"
#include "driver/run.h"

// One file the run reads, named as the settings name it.
struct input_file {
    std::string what;            // "data file", "names file", …
    std::string path;            // as given
    std::string option;          // where the path comes from: "-f", "DOT_CFG_X in g.cfg", …
    bool when_present = false;   // read only when it exists (the configuration file)
    bool may_be_absent = false;  // a built-in name whose file may be missing
};
using input_files = std::vector<input_file>;

// Why the layout program cannot be started ("is not found", "is a directory, not a
// program", …), or "": looked up as its start will look it up.
std::string program_fault(const std::string& program);

// Standard error that a shell pointed at one of `inputs` ("2>> d.txt") takes no line: the
// run is refused on standard output instead, or on nothing when that is a file too. Writes
// the notices held until now; false when the run is refused.
bool standard_error_apart(const input_files& inputs);

// One file the run writes as a whole: its noun, its path as given, the option it comes from,
// and the file, open from the check on.
struct planned_output {
    std::string what;    // "log file", "gamma file", "model file"
    std::string path;    // as given
    std::string option;  // "-l or LOGFILE", "-Y", "-w out/", …
    std::unique_ptr<output_file> file = std::make_unique<output_file>();

    // "the log file 's.log' (-l or LOGFILE)": the output as every message names it.
    std::string label() const;
};

// The ending of a text model file, and of a model's member in the JSON model file.
constexpr const char* kModelEnding = ".mod";

// The files every record writes, named by one rule: the stem, model prefix + "model" + the
// record's name suffix, followed by the ending of the file's kind.
struct record_outputs {
    std::string stem_prefix;      // model prefix + "model"
    std::string option;           // "-w out/", or "no -w: the working directory"
    bool text_models = false;     // stem + ".mod"
    bool drawings = false;        // stem + ".dot", rendered to stem + "." + rendered_type
    std::string rendered_type;    // the drawings' GRAPH_TYPE; "" when none is rendered
    std::string rendered_option;  // option, then where GRAPH_TYPE comes from
    drawing_style style;          // of every drawing: the style file as read before the run

    // The stem of the files of the record of `src` to `tgt` at `delay`.
    std::string stem(std::uint32_t src, std::uint32_t tgt, std::uint32_t delay,
                     const std::vector<std::string>& names) const;
    // The path of the record's text model file.
    std::string model_path(std::uint32_t src, std::uint32_t tgt, std::uint32_t delay,
                           const std::vector<std::string>& names) const {
        return stem(src, tgt, delay, names) + kModelEnding;
    }
    // The member of the record's model in the JSON model file.
    static std::string json_member(std::uint32_t src, std::uint32_t tgt, std::uint32_t delay,
                                   const std::vector<std::string>& names);
};

// Every output of a run: the files it writes as a whole, open and locked, and the rule of
// the files of its records. Nothing is written that is not on it.
struct output_plan {
    std::optional<planned_output> gamma_file;   // -Y; none: the table goes to standard output
    std::optional<planned_output> log_file;     // -l or LOGFILE
    std::optional<planned_output> json_models;  // prefix + "model.json"
    record_outputs records;
};

// Plans the outputs and checks them by doing what the writers will: the log, gamma and JSON
// model files are opened under their locked temporaries, the records' directories and name
// lengths checked, the layout program looked up. Refused too: a log or gamma file named "-",
// a name of a temporary's form, outputs onto one of `inputs` or one another (compared as
// files). Null, after a message for each fault. `names`: the kept series' (empty for indices).
std::unique_ptr<output_plan> plan_outputs(const std::vector<std::string>& names,
                                          const key_map& keymap, const run_settings& settings,
                                          const input_files& inputs, const style_values& style);
