// The tool's entry point: command line and configuration into settings, then the series,
// their validation and selection, then the run of every selected inference and its outputs.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "driver/config_keys.h"
#include "driver/options.h"
#include "driver/output_paths.h"
#include "driver/outputs.h"
#include "driver/request_checks.h"
#include "driver/run.h"
#include "driver/run_failure.h"
#include "driver/series_loading.h"
#include "driver/unfinished_outputs.h"
#include "driver/work_limits.h"
#include "foundation/tool_messages.h"

namespace {

// Loads, validates and selects the series and runs them; returns the exit status.
int load_and_run(const po::variables_map& vm, driver_settings& s) {
    const input_files inputs = run_input_files(vm, s);
    name_run_inputs(inputs);
    if (!standard_error_apart(inputs)) return 1;
    // First, so that no later message quotes a value the file does not hold as written.
    style_values style;
    if (!findings_accepted(s.configuration_found.findings, style_lines_in_configuration(s)) ||
        !drawing_style_accepted(s, style))
        return 1;
    const gParam params = inference_parameters(vm, s);
    note_replaced_settings(vm, s, params);
    if (!data_type_accepted(s)) return 1;
    if (!s.key_file.empty()) {
        s.selector = read_key_file(s.key_file);
        note_replaced_selector(vm, s);
    }
    if (!settings_accepted(vm, s, params) || !random_source_accepted()) return 1;

    std::vector<std::vector<double>> partitions;
    if (given(vm, "partitionfile")) {
        s.partition_file = vm["partitionfile"].as<std::string>();
        if (!read_partition_file(s.partition_file, partitions)) return 1;
    }
    std::vector<std::string> names;
    if (!s.name_file.empty()) {
        if (!read_name_file(s.name_file, names)) return 1;
    }
    if (!check_partitions(vm, s, partitions)) return 1;

    // Held until the run ends, as the streams were taken from it.
    const data_reader reader = make_reader(vm, s, std::move(partitions));
    selection chosen;
    if (const std::optional<int> stop =
            select_series(reader.getsymbolic_string_vector(), names, s, chosen))
        return *stop;
    if (!selection_accepted(vm, s, chosen.keymap, chosen.series.size(), chosen.taking_part))
        return 1;
    note_scalar_direction_gaps(vm, s, chosen.keymap);
    if (!work_fits(chosen.series, chosen.keymap, params, s.run)) return 1;
    start_loop_team(loop_threads(
        parallel_items(chosen.series, chosen.keymap, s.run.first_delay, s.run.last_delay)));
    // Last of the checks, so that a refused run leaves every earlier output as it was.
    const std::unique_ptr<output_plan> plan =
        plan_outputs(chosen.names, chosen.keymap, s.run, inputs, style);
    if (!plan) return 1;
    note_unkept_results(vm, s);
    return run_inference(chosen.series, chosen.names, chosen.keymap, params, s.run, *plan);
}

// An exception that leaves a parallel region other than the loop's ends the process through
// here, so a failed allocation still ends with its message and status 1 rather than an abort.
[[noreturn]] void on_terminate() { end_on_exception(); }

// The run, with a failed allocation turned into a message and status 1 instead of an abort.
int guarded_run(const po::variables_map& vm, driver_settings& settings) {
    try {
        name_configuration_input(vm, settings);
        configure(vm, settings);
        return load_and_run(vm, settings);
    } catch (...) {
        if (!report_allocation_failure()) throw;
    }
    return 1;
}

// Ends with `status`, or 1 when standard output lost anything, named here once (the
// files name their own losses).
int finish(int status) {
    tool_messages::release();
    return standard_output_kept() ? status : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    // A closed standard output is a failed write to it, not the end of the process: the
    // files of the run are still written and the loss is named.
    std::signal(SIGPIPE, SIG_IGN);
    // Before any other thread: a run ended by a signal removes its temporaries and names
    // what it did not write, and a file-size limit fails the write instead of killing it.
    unfinished::take_ending_signals();
    // Nothing reaches standard error before it is known to be no input.
    tool_messages::hold();
    std::set_terminate(on_terminate);
    const _VERSION_ version;
    // The settings and the option table live on the heap: a run fits a small stack.
    const auto settings = std::make_unique<driver_settings>();
    const auto table = std::make_unique<po::options_description>(option_table(*settings));
    if (argc < 2) {
        std::cout << EMPTY_ARG_MESSAGE << std::endl;
        return finish(1);
    }
    po::variables_map vm;
    // A parse error prints its message and the usage; nothing runs after it.
    if (!parse_command_line(argc, argv, *table, vm)) return finish(1);
    if (given(vm, "help")) {
        std::cout << *table << std::endl;
        return finish(0);
    }
    if (given(vm, "version")) {
        std::cout << version.banner << std::endl;
        for (const std::string& line : version.lines) std::cout << line << std::endl;
        return finish(0);
    }
    return finish(guarded_run(vm, *settings));
}
