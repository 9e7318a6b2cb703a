// Refusals of requests the run cannot honour, and notices of replaced or ignored settings.
#include "driver/request_checks.h"

#include <cmath>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "driver/selection.h"
#include "foundation/random_source.h"
#include "foundation/tool_messages.h"

namespace {

using tool_messages::notice;
using tool_messages::quoted;
using tool_messages::refusal;

// The usage spells the type "continous"; it means continuous.
std::string data_type_read(const std::string& type) {
    return type == "continous" ? "continuous" : type;
}

std::string key_source(const std::string& key, const driver_settings& s) {
    return key + " in " + s.config_file;
}

// Where a setting that a key and an option both set came from: the key wins over the option.
std::string setting_source(const driver_settings& s, const std::string& key, const char* option) {
    return s.configuration_found.held.count(key) ? key_source(key, s) : option;
}

// Where a delay end came from: its own option, then -d, then the key, else built in.
std::string delay_source(const po::variables_map& vm, const driver_settings& s, const char* option,
                         const char* letter, const char* key) {
    return given(vm, option)    ? letter
           : given(vm, "delay") ? "-d"
                                : setting_source(s, key, "built in");
}

// A number as the messages print it, quoted.
std::string quoted_number(double value) {
    std::ostringstream text;
    text << value;
    return quoted(text.str());
}

// "3 series kept (indices 0 to 2)", with the data file's count when some were dropped.
std::string kept_text(std::size_t kept, std::size_t in_data) {
    std::string text = std::to_string(kept);
    if (kept < in_data) text += " of " + std::to_string(in_data);
    text += kept == 1 ? " series kept (index 0"
                      : " series kept (indices 0 to " + std::to_string(kept - 1);
    if (kept < in_data) text += ", counting the kept series only";
    return text + ")";
}

// "selection ':' (-k)": the selector and where it came from.
std::string selection_named(const po::variables_map& vm, const driver_settings& s) {
    return "selection " + quoted(printable_selection(s.selector)) + " (" +
           (!s.key_file.empty() ? "first line of " + s.key_file + " (-K)"
            : given(vm, "key")  ? "-k"
                                : "the default") +
           ")";
}

// Names the delay ends whose own option differs from -d (without its option, an end is -d's).
void note_replaced_delay(const po::variables_map& vm, const run_settings& r) {
    if (!given(vm, "delay")) return;
    const unsigned delay = vm["delay"].as<unsigned>();
    std::string by;
    if (r.first_delay != delay) by = "-B " + std::to_string(r.first_delay);
    if (r.last_delay != delay)
        by += (by.empty() ? "-E " : " and -E ") + std::to_string(r.last_delay);
    if (by.empty()) return;
    notice("-d " + std::to_string(delay) + " is replaced by " + by + ": delays " +
           std::to_string(r.first_delay) + " to " + std::to_string(r.last_delay) + " run");
}

}  // namespace

bool data_type_accepted(driver_settings& s) {
    s.data_type = data_type_read(s.data_type);
    if (s.data_type == "continuous" || s.data_type == "symbolic") return true;
    refusal("data type " + quoted(s.data_type) + " (" + setting_source(s, "DATA_TYPE", "-T") +
            "): expected continuous or symbolic");
    return false;
}

bool settings_accepted(const po::variables_map& vm, const driver_settings& s,
                       const gParam& params) {
    const run_settings& r = s.run;
    const bool tolerance_faulty =
        given(vm, "eps") && !(std::isfinite(s.tolerance) && s.tolerance >= 0.0);
    std::ostringstream sweep;
    sweep << "tolerance sweep from EPS_MIN_ " << params.EPS_MIN_ << " to EPS_MAX_ "
          << params.EPS_MAX_ << " by EPS_STEP_ " << params.EPS_STEP_ << " (" << s.config_file
          << "): it visits no tolerance or never ends, so no automaton could be found";
    // Each fault with its message, in the order they are named.
    const std::pair<bool, std::string> faults[] = {
        {tolerance_faulty, "tolerance " + quoted_number(s.tolerance) +
                               " (-e): expected a finite number of 0 or more"},
        {params.NUM_EACH < 1,
         "number of repeats " + quoted(std::to_string(params.NUM_EACH)) + " (" +
             (given(vm, "num") ? "-n" : key_source("NUM_EACH", s)) +
             "): expected 1 or more, since every score is a mean over the repeats"},
        {r.first_delay > r.last_delay,
         "delay range " + std::to_string(r.first_delay) + " (" +
             delay_source(vm, s, "delay-beg", "-B", "OFFSET_MIN") + ") to " +
             std::to_string(r.last_delay) + " (" +
             delay_source(vm, s, "delay-end", "-E", "OFFSET_MAX") +
             "): the first delay is past the last, so no delay would run"},
        // A data length of 0 would read no value of any series, in either layout.
        {s.data_length < 1, "data length " + quoted("0") + " (" +
                                setting_source(s, "DATA_LENGTH", "-L") +
                                "): expected 1 or more: it is the most values read of each series"},
        // A refused tolerance also spoils the sweep it sets; one message says it.
        {!tolerance_faulty && !sweep_yields_tolerance(params), sweep.str()},
        // A threshold that is not a number passes no model; an infinite one is no bound.
        {given(vm, "gammamin") && std::isnan(r.gamma_min),
         "minimum gamma " + quoted_number(r.gamma_min) + " (-g): expected a number"},
        {given(vm, "annmax") && std::isnan(r.ann_max),
         "maximum annihilation error " + quoted_number(r.ann_max) + " (-A): expected a number"},
        // A self pair's record would take the place of its source's cross record.
        {r.scalar_dir && s.include_self,
         "-j with -S: the scalar direction value compares series 0 to 1 with 1 to 0, and "
         "the records of a series with itself would replace them in the order the "
         "inferences end; leave out -S"},
    };
    bool accepted = true;
    for (const auto& [faulty, message] : faults)
        if (faulty) {
            refusal(message);
            accepted = false;
        }
    return accepted;
}

void note_replaced_settings(const po::variables_map& vm, const driver_settings& s,
                            const gParam& params) {
    // Both options are bound: their settings differ from them only where a key replaced them.
    if (given(vm, "datatype") &&
        data_type_read(vm["datatype"].as<std::string>()) != data_type_read(s.data_type))
        notice("DATA_TYPE " + quoted(s.data_type) + " in " + s.config_file + " replaces -T " +
               quoted(vm["datatype"].as<std::string>()));
    if (given(vm, "data_length") && vm["data_length"].as<unsigned>() != s.data_length)
        notice("DATA_LENGTH " + std::to_string(s.data_length) + " in " + s.config_file +
               " replaces -L " + std::to_string(vm["data_length"].as<unsigned>()));
    // The option is the default of the inference parameters' key, so a key in the file wins.
    if (given(vm, "evaldepth") && params.EVALUATION_DEPTH != s.evaluation_depth)
        notice("EVALUATION_DEPTH " + std::to_string(params.EVALUATION_DEPTH) + " in " +
               s.config_file + " replaces -b " + std::to_string(s.evaluation_depth));
    note_replaced_delay(vm, s.run);
    if (!s.run.gamma_file.empty() && !s.run.print_gamma)
        notice("-Y " + s.run.gamma_file + " is ignored without -y 1: no gamma table is written");
}

void note_replaced_selector(const po::variables_map& vm, const driver_settings& s) {
    if (!given(vm, "key") || s.key_file.empty()) return;
    const std::string& option = vm["key"].as<std::string>();
    if (option != s.selector)
        notice("the selection " + quoted(printable_selection(s.selector)) + " of " + s.key_file +
               " (-K) replaces -k " + quoted(printable_selection(option)));
}

bool selection_accepted(const po::variables_map& vm, const driver_settings& s,
                        const key_map& keymap, std::size_t kept, std::size_t in_data) {
    const auto n = static_cast<unsigned>(kept);
    std::optional<std::string> fault = selector_fault(s.selector, n);
    if (!fault && keymap.empty())
        fault = s.selector.empty() ? "it is empty, so it selects no pair"
                : !s.include_self && selected_pair_count(s.selector, n, true) > 0
                    ? "it selects only pairs of a series with itself, which need -S"
                    : "it selects no pair";
    const std::string named = selection_named(vm, s) + ": ";
    if (!fault) {
        if (const std::optional<std::string> note = empty_group_note(s.selector))
            notice(named + *note);
        return true;
    }
    refusal(named + *fault + "; " + kept_text(kept, in_data));
    return false;
}

void note_scalar_direction_gaps(const po::variables_map& vm, const driver_settings& s,
                                const key_map& keymap) {
    if (!s.run.scalar_dir) return;
    for (const auto& [source, target] : {std::pair<unsigned, unsigned>{0, 1}, {1, 0}}) {
        if (!keymap.count(target) || !keymap.at(target).count(source))
            notice("-j with the " + selection_named(vm, s) + ": series " + std::to_string(source) +
                   " to " + std::to_string(target) + " is not selected, so its gammas count as 0");
    }
}

bool random_source_accepted() {
    const std::string fault = generator_type_fault();
    if (!fault.empty()) {
        refusal(fault);
        return false;
    }
    if (seed_variable_set())
        notice(
            "GSL_RNG_SEED is not used: every generator is reseeded from the clock, so runs "
            "differ");
    return true;
}

void note_unkept_results(const po::variables_map& vm, const driver_settings& s) {
    const run_settings& r = s.run;
    // The options of model files that none is written for, with their values.
    std::vector<std::string> unused;
    const auto add = [&](const char* option, const char* letter, const auto& value) {
        if (r.produce_models || !given(vm, option)) return false;
        std::ostringstream text;
        text << std::boolalpha << letter << ' ' << value;
        unused.push_back(text.str());
        return true;
    };
    add("jsonmodels", "-J", r.json_models);
    add("maxmodelfiles", "-G", r.max_model_files);
    // The scalar direction value counts the gammas above -g too.
    if (!r.scalar_dir) add("gammamin", "-g", r.gamma_min);
    add("annmax", "-A", r.ann_max);
    const bool prefix =
        !r.produce_graph &&
        add("modelname_prefix", "-w", r.model_prefix.empty() ? quoted("") : r.model_prefix);
    if (!unused.empty())
        notice(tool_messages::joined(unused) + (unused.size() == 1 ? " is" : " are") +
               " ignored: " +
               (prefix ? "neither model files (-m) nor drawings (-a) are asked for"
                       : "no model files are asked for (-m)"));
    // The record lines of -v or CONCURRENT_PRINT show every result too.
    if (!r.print_gamma && !r.produce_log && !r.scalar_dir && !r.produce_models &&
        !r.produce_graph && !r.verbose && !r.concurrent_print)
        notice(
            "no output is asked for (-y 1, -l, -j, -m or -a): the results of this run are "
            "not kept");
}
