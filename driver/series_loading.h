// Loading the series of a run: the partition, names and key files, the data-file reader,
// validation of every series, the kept names and the keymap of the selector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/output_paths.h"
#include "driver/run.h"
#include "foundation/symbol.h"
#include "input/data_reader.h"

// Boundaries of variable k on line k into `partitions`; false, after naming it, at the first
// field that is not a number: a partition read in part would quantise another experiment.
bool read_partition_file(const std::string& filename, std::vector<std::vector<double>>& partitions);
// Name of variable i on line i into `names`; false, after a message, at a name with a NUL.
bool read_name_file(const std::string& filename, std::vector<std::string>& names);
// The first line of the key file; later lines that hold anything are named as not read.
std::string read_key_file(const std::string& filename);

// Names the configuration file as an input of the run, before it is first read.
void name_configuration_input(const po::variables_map& vm, const driver_settings& settings);
// The files the run reads, each with its noun and the option or key that names it.
input_files run_input_files(const po::variables_map& vm, const driver_settings& settings);
// Names `inputs` as the inputs of the run: a failed open or read of one refuses the run.
void name_run_inputs(const input_files& inputs);

// Where the common partition comes from: "-p", which wins, or "PARTITION in FILE".
std::string common_partition_source(const po::variables_map& vm, const driver_settings& settings);

// False, after a message, when a boundary list the run would use is not strictly ascending.
bool check_partitions(const po::variables_map& vm, const driver_settings& settings,
                      const std::vector<std::vector<double>>& partitions);

// The reader the data type asks for, naming the settings it does not take and the lines of
// the partition file beyond the data's series; the data file's kept bytes are released after it.
data_reader make_reader(const po::variables_map& vm, const driver_settings& settings,
                        std::vector<std::vector<double>> partitions);

// The largest symbol of a ranked series. An inference over k symbols needs about 5·k²
// kilobytes (1000 symbols took 5 to 6 GB and 100 s for one pair).
constexpr std::uint32_t largest_symbol = 4095;

// Replaces each symbol by its rank among the sequence's distinct symbols, so the letters are
// 0 … k−1. Returns the distinct symbols ascending: entry r is the symbol read as r.
std::vector<std::uint32_t> rank_symbols(std::vector<symbol>& sequence);

// The mapping of `rank_symbols` as text, "symbols 1 2 read as 0 1".
std::string describe_ranking(const std::vector<std::uint32_t>& codes);

// True when the sequence holds at least two distinct symbols.
bool validate(const std::vector<symbol>& sequence);

// What a run infers: the kept series, their names (empty when not every one has a name)
// and the keymap over the kept series.
struct selection {
    series_list series;
    std::vector<std::string> names;
    key_map keymap;
    std::size_t taking_part = 0;  // series of the data file validated: all, or two with -j
};

// Keeps the series that pass validation (the first two with -j), ranked, their names and the
// keymap (empty for a faulty selector), naming what it drops; the status if the run ends.
std::optional<int> select_series(std::vector<Symbolic_string_> streams,
                                 const std::vector<std::string>& names,
                                 const driver_settings& settings, selection& out);
