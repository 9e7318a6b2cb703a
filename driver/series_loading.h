// Loading the series of a run: the partition, name and key files, the data-file reader chosen
// by data type and partition file, validation of every series, the kept names and the
// keymap built from the selector string.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/run.h"
#include "foundation/symbol.h"
#include "input/data_reader.h"

// Boundaries of variable k on line k: its leading numbers; a blank line gives no boundary.
std::vector<std::vector<double>> read_partition_file(const std::string& filename);
// Name of variable i on line i, whole (blanks and a carriage return included).
std::vector<std::string> read_name_file(const std::string& filename);
// The first line of the key file, whole; "" for an empty file.
std::string read_key_file(const std::string& filename);

// False, after a message on standard error naming the file, when `filename` cannot be
// opened and read; `kind` says which file it is ("data", "partition", …).
bool check_readable(const std::string& filename, const char* kind);

// The reader the data type asks for: symbolic values unless the type is "continuous";
// continuous values with per-variable partitions when a partition file was named, else with
// the common partition and first differences as set.
data_reader make_reader(const driver_settings& settings,
                        std::vector<std::vector<double>> partitions);

// The largest symbol a run accepts: the inference sizes its probability vectors by the
// largest symbol, so a symbolic value far above the alphabet costs time and memory in
// proportion (2^20 takes about a second, 10^8 minutes and gigabytes, 4·10^9 cannot run).
constexpr std::uint32_t largest_symbol = (1u << 20) - 1;

// False, after a message on standard error naming the file, the variable and the value, when
// a variable holds a symbol above `largest_symbol`.
bool check_symbols(const std::vector<std::vector<symbol>>& data, const std::string& filename);

// True when the sequence holds at least two distinct symbols.
bool validate(const std::vector<symbol>& sequence);

// What a run infers: the kept series, their names (empty when not every one has a name)
// and the keymap over the kept series.
struct selection {
    series_list series;
    std::vector<std::string> names;
    key_map keymap;
};

// Keeps the series that pass validation (only the first two with the scalar direction),
// their names and the keymap. Returns the exit status when the run ends here: too few
// series for the scalar direction, or none left after validation.
std::optional<int> select_series(std::vector<Symbolic_string_> streams,
                                 const std::vector<std::string>& names,
                                 const driver_settings& settings, selection& out);
