// One run of the tool after selection: the parallel loop of crossed inferences over
// every delay and selected (source, target) pair, then every requested output in order
// (gamma table, result log, scalar direction value, drawings, model files).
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

// Runs every inference of the keymap over the delay range and writes the requested
// outputs as `plan` names them; names is empty when indices stand for names. Returns the
// exit status: 0, or 1 when some requested output could not be written (each named on
// stderr).
int run_inference(const series_list& series, const std::vector<std::string>& names,
                  const key_map& keymap, gParam params, const run_settings& settings,
                  output_plan& plan);
// The same, with the outputs planned here, before the loop, over no inputs.
int run_inference(const series_list& series, const std::vector<std::string>& names,
                  const key_map& keymap, gParam params, const run_settings& settings);

// ---- steps of the loop ----

// The target sequence for a delay: a 0 put in front, then the first d symbols dropped
// (delay 0 keeps the added 0, delay d >= 1 drops d - 1 symbols; a delay past the end
// leaves nothing).
std::vector<symbol> delayed_target(const std::vector<symbol>& seq, std::uint32_t delay);

// One (target, source) pair of the keymap.
struct work_pair {
    std::uint32_t target;
    std::uint32_t source;
};
// Every pair of the keymap, costliest first (longest target and source together);
// pairs of equal cost keep the keymap's order.
std::vector<work_pair> pairs_by_cost(const series_list& series, const key_map& keymap);

// The line that names, for each target of the keymap, the delays of the range at or
// past the end of its series (a delayed target of at most one symbol, so gamma 0); names
// stand for indices when given. Empty when no delay reaches that far. It is printed on
// standard error after "vantrel: ".
std::string short_target_notice(const series_list& series, const std::vector<std::string>& names,
                                const key_map& keymap, std::uint32_t first_delay,
                                std::uint32_t last_delay);

// Number of inferences of the run: delays in the range times the selected pairs.
std::uint64_t progress_total(const key_map& keymap, std::uint32_t first_delay,
                             std::uint32_t last_delay);

// Number of the run's first inferences, in the loop's item order, up to the first item from
// which every delay is at or past the end of every selected target: the items the parallel
// region runs (the rest select nothing and are recorded after it).
std::uint64_t parallel_items(const series_list& series, const key_map& keymap,
                             std::uint32_t first_delay, std::uint32_t last_delay);

// Threads the loop starts for `inferences`: the parallel runtime's count, but no more than
// there are inferences, and at least one.
unsigned loop_threads(std::uint64_t inferences);
// Threads the loop of `keymap` over `series` and the delay range of `settings` starts: those
// of its parallel items.
unsigned loop_threads(const series_list& series, const key_map& keymap,
                      const run_settings& settings);

// One parallel region of loop_threads threads over the (delay, target, source)
// inferences, handed out one at a time: delays ascending, within a delay the pairs costliest first.
// One record per inference, in completion order; a delay at or past the end of the target runs none
// and records what an inference that selects nothing records (gamma 0, mrg_eps 0, ann_err 1e6, no
// model). Prints the record lines and the progress bar as the settings ask, and one line on
// standard error for each inference whose candidates were left with states without counts.
std::vector<RECORD__> run_loop(const series_list& series, const key_map& keymap,
                               const gParam& params, const run_settings& settings);
