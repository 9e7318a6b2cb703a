// One run after selection: the parallel loop of crossed inferences over every delay and
// selected pair, then every requested output in order.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "automata/gparam.h"
#include "driver/record.h"
#include "foundation/symbol.h"

// Settings of the loop and of the outputs, filled by main from options and keys.
struct run_settings {
    unsigned first_delay = 1;             // key OFFSET_MIN, options delay, delay-beg
    unsigned last_delay = 10;             // key OFFSET_MAX, options delay, delay-end
    bool verbose = false;                 // key VERBOSE, option verbose
    bool concurrent_print = false;        // key CONCURRENT_PRINT
    bool progress_bar = true;             // option printstatus switches it off
    bool print_gamma = false;             // option printgamma
    std::string gamma_file;               // option gammafile; empty: standard output
    bool produce_log = false;             // key PRODUCE_LOG, option logfile (on)
    std::string log_file = "result.log";  // key LOGFILE, option logfile
    bool scalar_dir = false;              // option scalardir
    double gamma_min = 0.0;               // option gammamin (scalar direction and model files)
    bool produce_graph = false;           // key PRODUCE_GRAPH, option graph (on)
    std::string dot_cfg_x = "dot.cfg";    // key DOT_CFG_X: style file of the drawings
    bool produce_models = false;          // key PRODUCE_MODEL_FILES, option models (on)
    bool json_models = true;              // option jsonmodels
    std::string model_prefix;             // option modelname_prefix, used unchanged
    double ann_max = 0.1;                 // option annmax
    int max_model_files = 0;              // option maxmodelfiles; 0 or below: no limit
};

// Kept series, each a symbol sequence, indexed by position after validation.
using series_list = std::vector<std::vector<symbol>>;
// Target index -> ordered set of its source indices.
using key_map = std::map<unsigned, std::set<unsigned>>;

struct output_plan;

// Runs every inference of the keymap over the delay range and writes the outputs `plan`
// names; names is empty when indices stand for names. Returns the exit status.
int run_inference(const series_list& series, const std::vector<std::string>& names,
                  const key_map& keymap, gParam params, const run_settings& settings,
                  output_plan& plan);

// ---- steps of the loop ----

// The target sequence for a delay: a 0 put in front, then the first d symbols dropped
// (delay 0 keeps the added 0; a delay past the end leaves nothing).
std::vector<symbol> delayed_target(const std::vector<symbol>& seq, std::uint32_t delay);

// One (target, source) pair of the keymap.
struct work_pair {
    std::uint32_t target;
    std::uint32_t source;
};
// Every pair of the keymap, costliest first, ties in keymap order.
std::vector<work_pair> pairs_by_cost(const series_list& series, const key_map& keymap);

// The notice naming, per target, the delays at or past the end of its series (gamma 0);
// empty when there are none.
std::string short_target_notice(const series_list& series, const std::vector<std::string>& names,
                                const key_map& keymap, std::uint32_t first_delay,
                                std::uint32_t last_delay);

// The notice naming the records whose inference selected no automaton (gamma 0, ann_err 1e6,
// no states), the first few and a count, and why; the delays past the end of their target,
// named before the loop, are left out. Empty when there are none.
std::string no_selection_notice(const std::vector<RECORD__>& records, const series_list& series,
                                const std::vector<std::string>& names);

// Number of inferences of the run: delays in the range times the selected pairs.
std::uint64_t progress_total(const key_map& keymap, std::uint32_t first_delay,
                             std::uint32_t last_delay);

// The loop's items before every delay is past the end of every target: those it runs.
std::uint64_t parallel_items(const series_list& series, const key_map& keymap,
                             std::uint32_t first_delay, std::uint32_t last_delay);

// Threads the loop starts for `inferences`: the runtime's count, at most one an inference.
unsigned loop_threads(std::uint64_t inferences);

// The records of every (delay, target, source) inference in completion order, run by one
// parallel region; prints the record lines and the progress bar as the settings ask.
std::vector<RECORD__> run_loop(const series_list& series, const key_map& keymap,
                               const gParam& params, const run_settings& settings);
