// Refusals of requests the run cannot honour, and notices of replaced or ignored settings.
#include "driver/request_checks.h"

#include <cmath>
#include <iostream>
#include <optional>
#include <sstream>

#include "driver/selection.h"

namespace {

void refuse(const std::string& reason) { std::cerr << "vantrel: " << reason << std::endl; }

// The usage spells the type "continous"; it means continuous.
std::string data_type_read(const std::string& type) {
    return type == "continous" ? "continuous" : type;
}

// "NAME in FILE": a key of the configuration file.
std::string key_source(const std::string& key, const driver_settings& s) {
    return key + " in " + s.config_file;
}

// Where the data type came from: the key wins over the option.
std::string data_type_source(const driver_settings& s) {
    return s.keys_in_file.count("DATA_TYPE") ? key_source("DATA_TYPE", s) : "-T";
}

// Where a delay end came from: its own option, then -d, then the key, else built in.
std::string delay_source(const po::variables_map& vm, const driver_settings& s, const char* option,
                         const char* letter, const char* key) {
    if (given(vm, option)) return letter;
    if (given(vm, "delay")) return "-d";
    if (s.keys_in_file.count(key)) return key_source(key, s);
    return "built in";
}

std::optional<std::string> tolerance_fault(const po::variables_map& vm, const driver_settings& s) {
    if (!given(vm, "eps") || (std::isfinite(s.tolerance) && s.tolerance >= 0.0))
        return std::nullopt;
    std::ostringstream reason;
    reason << "tolerance '" << s.tolerance << "' (-e): expected a finite number of 0 or more";
    return reason.str();
}

std::optional<std::string> repeats_fault(const po::variables_map& vm, const driver_settings& s,
                                         const gParam& params) {
    if (params.NUM_EACH >= 1) return std::nullopt;
    const std::string source = given(vm, "num") ? "-n" : key_source("NUM_EACH", s);
    return "number of repeats '" + std::to_string(params.NUM_EACH) + "' (" + source +
           "): expected 1 or more, since every score is a mean over the repeats";
}

std::optional<std::string> delay_fault(const po::variables_map& vm, const driver_settings& s) {
    const run_settings& r = s.run;
    if (r.first_delay <= r.last_delay) return std::nullopt;
    return "delay range " + std::to_string(r.first_delay) + " (" +
           delay_source(vm, s, "delay-beg", "-B", "OFFSET_MIN") + ") to " +
           std::to_string(r.last_delay) + " (" +
           delay_source(vm, s, "delay-end", "-E", "OFFSET_MAX") +
           "): the first delay is past the last, so no delay would run";
}

std::optional<std::string> sweep_fault(const driver_settings& s, const gParam& params) {
    if (sweep_yields_tolerance(params)) return std::nullopt;
    std::ostringstream reason;
    reason << "tolerance sweep from EPS_MIN_ " << params.EPS_MIN_ << " to EPS_MAX_ "
           << params.EPS_MAX_ << " by EPS_STEP_ " << params.EPS_STEP_ << " (" << s.config_file
           << "): it visits no tolerance or never ends, so no automaton could be found";
    return reason.str();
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

// Where the selector came from.
std::string selector_source(const po::variables_map& vm, const driver_settings& s) {
    if (!s.key_file.empty()) return "first line of " + s.key_file + " (-K)";
    if (given(vm, "key")) return "-k";
    return "the default";
}

}  // namespace

bool data_type_accepted(driver_settings& s) {
    s.data_type = data_type_read(s.data_type);
    if (s.data_type == "continuous" || s.data_type == "symbolic") return true;
    refuse("data type '" + s.data_type + "' (" + data_type_source(s) +
           "): expected continuous or symbolic");
    return false;
}

bool settings_accepted(const po::variables_map& vm, const driver_settings& s,
                       const gParam& params) {
    bool accepted = true;
    const std::optional<std::string> tolerance = tolerance_fault(vm, s);
    // A refused tolerance also spoils the sweep it sets; one message says it.
    for (const std::optional<std::string>& fault :
         {tolerance, repeats_fault(vm, s, params), delay_fault(vm, s),
          tolerance ? std::nullopt : sweep_fault(s, params)})
        if (fault) {
            refuse(*fault);
            accepted = false;
        }
    return accepted;
}

void note_replaced_settings(const po::variables_map& vm, const driver_settings& s) {
    if (given(vm, "datatype") && s.keys_in_file.count("DATA_TYPE") &&
        data_type_read(vm["datatype"].as<std::string>()) != data_type_read(s.data_type))
        refuse("DATA_TYPE '" + s.data_type + "' in " + s.config_file + " replaces -T '" +
               vm["datatype"].as<std::string>() + "'");
    if (given(vm, "data_length") && s.keys_in_file.count("DATA_LENGTH") &&
        vm["data_length"].as<unsigned>() != s.data_length)
        refuse("DATA_LENGTH " + std::to_string(s.data_length) + " in " + s.config_file +
               " replaces -L " + std::to_string(vm["data_length"].as<unsigned>()));
    if (!s.run.gamma_file.empty() && !s.run.print_gamma)
        refuse("-Y " + s.run.gamma_file + " is ignored without -y 1: no gamma table is written");
}

bool selection_accepted(const po::variables_map& vm, const driver_settings& s,
                        const key_map& keymap, std::size_t kept, std::size_t in_data) {
    std::optional<std::string> fault = selector_fault(s.selector, static_cast<unsigned>(kept));
    if (!fault && keymap.empty()) {
        const unsigned n = static_cast<unsigned>(kept);
        if (s.selector.empty())
            fault = "it is empty, so it selects no pair";
        else if (!s.include_self &&
                 !_STRING_PROC_::process_key_string_(s.selector, n, true).empty())
            fault = "it selects only pairs of a series with itself, which need -S";
        else
            fault = "it selects no pair";
    }
    if (!fault) return true;
    refuse("selection '" + s.selector + "' (" + selector_source(vm, s) + "): " + *fault + "; " +
           kept_text(kept, in_data));
    return false;
}
