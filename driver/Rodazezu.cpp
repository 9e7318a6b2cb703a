// The tool's entry point: command line and configuration into settings, then the series,
// their validation and selection, then the run of every selected inference and its outputs.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>

#include "driver/options.h"
#include "driver/output_paths.h"
#include "driver/request_checks.h"
#include "driver/run.h"
#include "driver/series_loading.h"
#include "driver/work_limits.h"

namespace {

// Loads, validates and selects the series and runs them; returns the exit status.
int load_and_run(const po::variables_map& vm, driver_settings& s) {
    note_replaced_settings(vm, s);
    if (!data_type_accepted(s)) return 1;
    if (!s.key_file.empty()) {
        if (!check_readable(s.key_file, "key")) return 1;
        s.selector = read_key_file(s.key_file);
    }
    const gParam params = inference_parameters(vm, s);
    if (!settings_accepted(vm, s, params)) return 1;

    std::vector<std::vector<double>> partitions;
    if (given(vm, "partitionfile")) {
        s.partition_file = vm["partitionfile"].as<std::string>();
        if (!check_readable(s.partition_file, "partition")) return 1;
        partitions = read_partition_file(s.partition_file);
    }
    std::vector<std::string> names;
    if (!s.name_file.empty()) {
        if (!check_readable(s.name_file, "name")) return 1;
        names = read_name_file(s.name_file);
    }
    if (!check_readable(s.data_file, "data")) return 1;
    if (!check_partitions(s, partitions)) return 1;

    // Held until the run ends, as the streams were taken from it.
    const data_reader reader = make_reader(s, std::move(partitions));
    selection chosen;
    if (const std::optional<int> stop =
            select_series(reader.getsymbolic_string_vector(), names, s, chosen))
        return *stop;
    if (!selection_accepted(vm, s, chosen.keymap, chosen.series.size(), reader.data.size()))
        return 1;
    if (!work_fits(chosen.series, chosen.keymap, params, s.run)) return 1;
    // Last of the checks, so that a refused run leaves every earlier output as it was.
    if (!outputs_writable(chosen.names, chosen.keymap, s.run)) return 1;
    return run_inference(chosen.series, chosen.names, chosen.keymap, params, s.run);
}

// Names an allocation that failed (the exception being handled); false for any other.
bool report_allocation_failure() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        std::cerr << "vantrel: out of memory: the run needs more memory than this machine can give"
                  << std::endl;
    } catch (const std::length_error& e) {
        std::cerr << "vantrel: out of memory: a size beyond what this machine can hold ("
                  << e.what() << ")" << std::endl;
    } catch (...) {
        return false;
    }
    return true;
}

// An exception may not leave a parallel region: the inference loop hands its own on to
// main, and one that leaves any other region ends the process through here, so a failed
// allocation still ends with its message and status 1 rather than an abort.
[[noreturn]] void on_terminate() {
    if (std::current_exception() && report_allocation_failure()) std::_Exit(1);
    std::abort();
}

// The run, with a failed allocation turned into a message and status 1 instead of an abort.
int guarded_run(const po::variables_map& vm, driver_settings& settings) {
    try {
        if (given(vm, "configfile") &&
            !check_readable(vm["configfile"].as<std::string>(), "configuration"))
            return 1;
        configure(vm, settings);
        return load_and_run(vm, settings);
    } catch (...) {
        if (!report_allocation_failure()) throw;
    }
    return 1;
}

// Ends with `status`, or 1 when standard output lost anything (the other outputs
// name their own losses).
int finish(int status) {
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::cerr << "vantrel: could not write standard output" << std::endl;
        return 1;
    }
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::set_terminate(on_terminate);
    const _VERSION_ version;
    driver_settings settings;
    const po::options_description table = option_table(settings);
    if (argc < 2) {
        std::cout << EMPTY_ARG_MESSAGE << std::endl;
        return finish(1);
    }
    po::variables_map vm;
    // A parse error prints its message and the usage; nothing runs after it.
    if (!parse_command_line(argc, argv, table, vm)) return finish(1);
    if (given(vm, "help")) {
        std::cout << table << std::endl;
        return finish(0);
    }
    if (given(vm, "version")) {
        std::cout << version.banner << std::endl;
        for (const std::string& line : version.lines) std::cout << line << std::endl;
        return finish(0);
    }
    return finish(guarded_run(vm, settings));
}
