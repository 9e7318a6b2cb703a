// Loading the series of a run: the partition, names and key files, the data-file reader chosen
// by data type and partition file, validation of every series, the kept names and the
// keymap built from the selector string.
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

// The partition, names and key files are read as data files are: a byte-order mark at the
// start of the file is no part of the first line.

// Boundaries of variable k on line k into `partitions`, each field a whole number. A blank
// line gives no boundary and is named on standard error; the blank lines that end the file
// are no lines. False, after naming the file, the line and the field, at the first field
// that is not a number: a partition read in part would quantise another experiment.
bool read_partition_file(const std::string& filename, std::vector<std::vector<double>>& partitions);
// Name of variable i on line i into `names`, whole but for the carriage return of a CRLF line
// end; the blank lines that end the file are no names. False, after naming the file and the
// line, at a name holding a NUL byte, which no file name can hold.
bool read_name_file(const std::string& filename, std::vector<std::string>& names);
// The first line of the key file, whole but for a carriage return ending it; "" for an
// empty file. Later lines that hold anything are named on standard error as not read.
std::string read_key_file(const std::string& filename);

// Names the configuration file as an input of the run (see `input_bytes::name_input`): -c,
// or the built-in name, which may be missing. Before the file is first read.
void name_configuration_input(const po::variables_map& vm, const driver_settings& settings);
// The files the run reads, each with its noun and the option or key that names it: the data
// file, the partition, names and key files when given, the configuration file, and the
// drawing style file when drawing (their built-in names may be missing).
input_files run_input_files(const po::variables_map& vm, const driver_settings& settings);
// Names `inputs` as the inputs of the run, before any of them is read; a failed open or read
// of one then refuses the run.
void name_run_inputs(const input_files& inputs);

// Where the common partition comes from: "-p", which wins over the key, or "PARTITION in
// FILE" when only the configuration file gives it.
std::string common_partition_source(const po::variables_map& vm, const driver_settings& settings);

// False, after a message on standard error naming the boundaries and where they come from,
// when a boundary list the run would quantise with is not strictly ascending: the common
// partition for continuous data, else every line of the partition file.
bool check_partitions(const po::variables_map& vm, const driver_settings& settings,
                      const std::vector<std::vector<double>>& partitions);

// The reader the data type asks for: symbolic values unless the type is "continuous";
// continuous values with per-variable partitions when a partition file was named, else with
// the common partition and first differences as set. The data file is read no further than
// the reader needs, and the run reads it no more: its kept bytes, when it is a stream, are
// released (see `input_bytes::release`). Named on standard error: boundaries
// and first differences that the chosen reader does not take, and continuous data without
// any boundaries, of which every value reads as symbol 0.
data_reader make_reader(const po::variables_map& vm, const driver_settings& settings,
                        std::vector<std::vector<double>> partitions);

// Names the lines of the partition file beyond the data file's series (`lines` lines for
// `series` series), which no series uses; silent for symbolic data, whose reader takes no
// partition and says so.
void note_unused_partition_lines(const driver_settings& settings, std::size_t lines,
                                 std::size_t series);

// The largest symbol of a ranked series, so a series holds at most largest_symbol + 1
// distinct symbols. An inference over k symbols needs about 5·k² kilobytes (1000 symbols
// took 5 to 6 GB and 100 s for one pair), so far larger alphabets cannot be held in memory.
constexpr std::uint32_t largest_symbol = 4095;

// Replaces each symbol by its rank among the distinct symbols of the sequence, order kept,
// so the letters become 0 … k−1 with every letter present. Returns the distinct symbols in
// ascending order: entry r is the symbol read as r.
std::vector<std::uint32_t> rank_symbols(std::vector<symbol>& sequence);

// The mapping of `rank_symbols` as a line of text, "symbols 1 2 read as 0 1"; long
// alphabets show their first symbols, "…" and the last one.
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

// Keeps the series that pass validation (only the first two with the scalar direction),
// each ranked to the letters 0 … k−1, their names and the keymap. Dropped and re-coded
// series are named on standard error by their variable number in the data file (and name),
// and so are a data file without series, and names of the names file that go unused.
// Returns the exit status when the run ends here: too few series for the scalar direction
// (fewer than two in the data, named with the count, or one of the two dropped), none left
// after validation, a series with more symbols than a run can hold, or records of the
// selected pairs that cannot be held (counted before the keymap is made). A faulty selector
// leaves the keymap empty, for the selection check to name its fault.
std::optional<int> select_series(std::vector<Symbolic_string_> streams,
                                 const std::vector<std::string>& names,
                                 const driver_settings& settings, selection& out);
