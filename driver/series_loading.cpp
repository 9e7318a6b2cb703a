// Partition, names and key files, the data-file reader, and the series kept and selected.
#include "driver/series_loading.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string_view>

#include "driver/selection.h"
#include "driver/work_limits.h"
#include "foundation/tool_messages.h"

namespace {

using tool_messages::notice;
using tool_messages::quoted;
using tool_messages::refusal;

std::string lines_are(std::size_t first, std::size_t last) {
    return first == last
               ? "line " + std::to_string(first) + " is"
               : "lines " + std::to_string(first) + " to " + std::to_string(last) + " are";
}

// A line of a name or key file without the carriage return of a CRLF line end.
std::string without_carriage_return(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}

// Where an input file's path comes from: its option, or its built-in name.
std::string path_source(const po::variables_map& vm, const char* option, const char* letter) {
    return given(vm, option) ? letter : std::string("no ") + letter + ": the built-in name";
}

std::string boundary_text(const std::vector<double>& boundaries) {
    std::ostringstream text;
    for (std::size_t i = 0; i < boundaries.size(); ++i) text << (i ? " " : "") << boundaries[i];
    return text.str();
}

// The configuration file, read only when it exists; before the settings are read, its path is
// the option's.
input_file configuration_input(const po::variables_map& vm, const driver_settings& s) {
    const bool named = given(vm, "configfile");
    return {"configuration file", named ? vm["configfile"].as<std::string>() : s.config_file,
            path_source(vm, "configfile", "-c"), true, !named};
}

// True when each boundary is a number below the next.
bool strictly_ascending(const std::vector<double>& boundaries) {
    for (std::size_t i = 0; i < boundaries.size(); ++i)
        if (std::isnan(boundaries[i]) || (i > 0 && !(boundaries[i - 1] < boundaries[i])))
            return false;
    return true;
}

// True when the common partition is the configuration file's: -p wins over the key.
bool partition_from_key(const po::variables_map& vm, const driver_settings& s) {
    return s.configuration_found.held.count("PARTITION") && !given(vm, "partition");
}

const std::string as_symbols = " with symbolic data: the symbols are read as they are";
const std::string without_differences = ", without first differences";

data_reader read_data(const po::variables_map& vm, const driver_settings& s,
                      std::vector<std::vector<double>> partitions) {
    // Names a setting this reading does not use, and why.
    const auto ignored = [](bool applies, const std::string& what, const std::string& why) {
        if (applies) notice(what + " is ignored" + why);
    };
    const bool common = !s.partition.empty();
    const std::string boundaries = boundary_text(s.partition);
    const std::string partition = partition_from_key(vm, s)
                                      ? "PARTITION " + boundaries + " in " + s.config_file
                                      : "-p " + boundaries;
    if (s.data_type != "continuous") {
        ignored(common, partition, as_symbols);
        ignored(!s.partition_file.empty(), "-P " + s.partition_file, as_symbols);
        ignored(s.use_derivative, "-u true", as_symbols + without_differences);
        return data_reader(s.data_file, s.data_dir, s.data_length, false);
    }
    if (!s.partition_file.empty()) {
        ignored(
            common, partition,
            ": the partition file " + s.partition_file + " (-P) gives each series its boundaries");
        ignored(
            s.use_derivative, "-u true",
            " with a partition file (-P): the values are quantised as read" + without_differences);
        return data_reader(s.data_file, s.data_dir, std::move(partitions), s.data_length, false);
    }
    if (!common)
        notice("no partition boundaries (-p, -P or PARTITION): every value reads as symbol 0");
    return data_reader(s.data_file, s.data_dir, s.partition, s.data_length, false,
                       s.use_derivative);
}

// "series i" or "series i (name)": variable i of the data file.
std::string data_file_series(std::size_t i, const std::vector<std::string>& names) {
    std::string label = "series " + std::to_string(i);
    if (i < names.size() && !names[i].empty()) label += " (" + names[i] + ")";
    return label;
}

// Names a series that validation drops and why.
void report_dropped(std::size_t i, const std::vector<std::string>& names,
                    const std::vector<symbol>& sequence) {
    notice(data_file_series(i, names) + " dropped: " +
           (sequence.empty()
                ? std::string("it is empty")
                : "it holds only the symbol " + std::to_string(sequence.front().value)));
}

// Ranks the symbols of a kept series and names it with its mapping when its codes were not
// already 0 … k−1. False, after a message, when its alphabet is too large for a run.
bool rank_series(std::size_t i, const std::vector<std::string>& names, const std::string& filename,
                 std::vector<symbol>& sequence) {
    const std::vector<std::uint32_t> codes = rank_symbols(sequence);
    if (codes.size() > std::size_t{largest_symbol} + 1) {
        refusal(filename + ": " + data_file_series(i, names) + " holds " +
                std::to_string(codes.size()) + " distinct symbols, more than the " +
                std::to_string(std::size_t{largest_symbol} + 1) + " a run can hold in memory");
        return false;
    }
    // The codes ascend without repeats, so they are 0 … k−1 exactly when the last is k−1.
    if (std::size_t{codes.back()} + 1 != codes.size())
        notice(data_file_series(i, names) + ": " + describe_ranking(codes));
    return true;
}

// Names listed in a message before the rest are only counted.
constexpr std::size_t listed_names = 5;

// Names the kept series the names file names none of, or its names past the data's series.
void report_name_count(const std::string& filename, const std::vector<std::string>& names,
                       std::size_t in_data, const std::vector<std::string>& unnamed) {
    if (unnamed.empty() && names.size() <= in_data) return;
    std::string text = filename + ": " + std::to_string(names.size()) +
                       (names.size() == 1 ? " name for " : " names for ") +
                       std::to_string(in_data) + " series: ";
    if (!unnamed.empty()) {
        text += "series " + tool_messages::joined(unnamed, listed_names) +
                (unnamed.size() == 1 ? " has" : " have") +
                " none, so every series is known by its index";
    } else {
        std::vector<std::string> unused;
        for (std::size_t i = in_data; i < names.size(); ++i) unused.push_back(quoted(names[i]));
        text += tool_messages::joined(unused, listed_names) +
                (unused.size() == 1 ? " names no series and is unused"
                                    : " name no series and are unused");
    }
    notice(text);
}

// Keeps the first two streams, which the scalar direction compares; false when there are fewer.
bool keep_scalar_direction_pair(std::vector<Symbolic_string_>& streams,
                                const std::string& filename) {
    if (streams.size() < 2) {
        std::cout << " not enough data vars" << std::endl;
        refusal("-j needs two series; " + filename + " holds " + std::to_string(streams.size()));
        return false;
    }
    if (streams.size() > 2)
        notice("-j: the data file holds " + std::to_string(streams.size()) +
               " series; the scalar direction value is that of the first two, series 0 and 1");
    streams.erase(streams.begin() + 2, streams.end());
    return true;
}

}  // namespace

bool read_partition_file(const std::string& filename,
                         std::vector<std::vector<double>>& partitions) {
    bool whole = true;
    data_file::for_each_line_but_trailing_blanks(
        filename, data_file::number_fields::whole, [&](data_file::line_scanner& fields) {
            if (fields.blank())
                notice(filename + ":" + std::to_string(fields.line_index() + 1) +
                       ": empty line: series " + std::to_string(fields.line_index()) +
                       " gets no boundaries, so every value reads as symbol 0");
            std::vector<double>& boundaries = partitions.emplace_back();
            for (double x; fields.next_double(x);) boundaries.push_back(x);
            if (fields.last_field().empty()) return true;
            refusal(data_file::not_value_text(filename, fields, "boundary", "a number"));
            return whole = false;
        });
    return whole;
}

bool read_name_file(const std::string& filename, std::vector<std::string>& names) {
    bool whole = true;
    data_file::for_each_line(filename, [&](data_file::line_scanner& fields) {
        if (fields.rest().find('\0') != std::string_view::npos) {
            // A file name ends at its first NUL: the outputs named after the series would
            // not be the files the run means.
            refusal(filename + ":" + std::to_string(fields.line_index() + 1) + ": name " +
                    quoted(data_file::printable(fields.rest())) +
                    " holds a NUL byte, which no file name can hold");
            return whole = false;
        }
        names.push_back(without_carriage_return(fields.rest()));
        return true;
    });
    // The blank lines that end the file name no series, as they are no series of a data file.
    while (!names.empty() && data_file::only_blanks(names.back())) names.pop_back();
    return whole;
}

std::string read_key_file(const std::string& filename) {
    std::string key;
    std::size_t first_unread = 0, last_unread = 0;  // 1-based; 0: none
    data_file::for_each_line(filename, [&](data_file::line_scanner& fields) {
        const std::size_t line = fields.line_index() + 1;
        if (line == 1) {
            key = without_carriage_return(fields.rest());
        } else if (!fields.blank()) {
            if (first_unread == 0) first_unread = line;
            last_unread = line;
        }
        return true;
    });
    // The selector is the first line alone.
    if (first_unread != 0)
        notice(filename + ": " + lines_are(first_unread, last_unread) +
               " not read: the selector is the first line; join groups with " + quoted("|"));
    return key;
}

void name_configuration_input(const po::variables_map& vm, const driver_settings& s) {
    name_run_inputs({configuration_input(vm, s)});
}

input_files run_input_files(const po::variables_map& vm, const driver_settings& s) {
    input_files inputs{{"data file", s.data_file, path_source(vm, "datafile", "-f")}};
    if (given(vm, "partitionfile"))
        inputs.push_back({"partition file", vm["partitionfile"].as<std::string>(), "-P"});
    if (!s.name_file.empty()) inputs.push_back({"names file", s.name_file, "-N"});
    if (!s.key_file.empty()) inputs.push_back({"key file", s.key_file, "-K"});
    inputs.push_back(configuration_input(vm, s));
    if (s.run.produce_graph)
        inputs.push_back({"drawing style file", s.run.dot_cfg_x, style_file_source(s), false,
                          s.configuration_found.held.count("DOT_CFG_X") == 0});
    return inputs;
}

void name_run_inputs(const input_files& inputs) {
    for (const input_file& in : inputs)
        input_bytes::name_input(in.path, {in.what, in.option, in.may_be_absent});
}

std::string common_partition_source(const po::variables_map& vm, const driver_settings& s) {
    return partition_from_key(vm, s) ? "PARTITION in " + s.config_file : "-p";
}

bool check_partitions(const po::variables_map& vm, const driver_settings& s,
                      const std::vector<std::vector<double>>& partitions) {
    if (s.data_type != "continuous") return true;
    if (s.partition_file.empty()) {
        if (strictly_ascending(s.partition)) return true;
        refusal("common partition boundaries " + quoted(boundary_text(s.partition)) + " (" +
                common_partition_source(vm, s) + "): expected strictly ascending numbers");
        return false;
    }
    bool ok = true;
    for (std::size_t k = 0; k < partitions.size(); ++k)
        if (!strictly_ascending(partitions[k])) {
            refusal(s.partition_file + ":" + std::to_string(k + 1) + ": boundaries of series " +
                    std::to_string(k) + " " + quoted(boundary_text(partitions[k])) +
                    ": expected strictly ascending numbers");
            ok = false;
        }
    return ok;
}

data_reader make_reader(const po::variables_map& vm, const driver_settings& s,
                        std::vector<std::vector<double>> partitions) {
    const std::size_t lines = partitions.size();
    data_reader reader = read_data(vm, s, std::move(partitions));
    input_bytes::release(s.data_file);
    // No series uses a line of boundaries past the data's.
    const std::size_t series = reader.data.size();
    if (!s.partition_file.empty() && s.data_type == "continuous" && lines > series)
        notice(s.partition_file + ": " + std::to_string(lines) + " lines of boundaries for " +
               std::to_string(series) + " series: " + lines_are(series + 1, lines) + " not used");
    return reader;
}

std::vector<std::uint32_t> rank_symbols(std::vector<symbol>& sequence) {
    std::uint32_t largest = 0;
    for (const symbol& s : sequence) largest = std::max(largest, s.value);
    std::vector<std::uint32_t> codes;
    if (sequence.empty()) return codes;
    if (largest < sequence.size()) {
        // Codes below the length: a table over 0 … largest costs no more than the sequence.
        std::vector<std::uint32_t> rank(std::size_t{largest} + 1, 0);
        for (const symbol& s : sequence) rank[s.value] = 1;
        for (std::uint32_t v = 0; v <= largest; ++v)
            if (rank[v]) {
                rank[v] = static_cast<std::uint32_t>(codes.size());
                codes.push_back(v);
            }
        for (symbol& s : sequence) s.value = rank[s.value];
        return codes;
    }
    codes.reserve(sequence.size());
    for (const symbol& s : sequence) codes.push_back(s.value);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    for (symbol& s : sequence)
        s.value = static_cast<std::uint32_t>(std::lower_bound(codes.begin(), codes.end(), s.value) -
                                             codes.begin());
    return codes;
}

std::string describe_ranking(const std::vector<std::uint32_t>& codes) {
    // A longer alphabet shows its first symbols, "…" and its last.
    constexpr std::size_t shown = 10;
    const std::size_t k = codes.size();
    const std::size_t head = k > shown ? shown - 2 : k;
    std::ostringstream from, to;
    for (std::size_t r = 0; r < head; ++r) {
        from << " " << codes[r];
        to << " " << r;
    }
    if (head < k) {
        from << " … " << codes.back();
        to << " … " << k - 1;
    }
    return "symbols" + from.str() + " read as" + to.str();
}

bool validate(const std::vector<symbol>& sequence) {
    for (const symbol& s : sequence)
        if (s != sequence.front()) return true;
    return false;
}

std::optional<int> select_series(std::vector<Symbolic_string_> streams,
                                 const std::vector<std::string>& names, const driver_settings& s,
                                 selection& out) {
    const std::size_t in_data = streams.size();
    if (in_data == 0) notice(s.data_file + " holds no series: it is empty or blank");
    if (s.run.scalar_dir && !keep_scalar_direction_pair(streams, s.data_file)) return 1;
    out.taking_part = streams.size();
    std::size_t dropped = 0;           // the last series validation drops
    std::vector<std::string> unnamed;  // variable numbers of the kept series without a name
    for (std::size_t i = 0; i < streams.size(); ++i) {
        std::vector<symbol>& sequence = streams[i].seq;
        if (!validate(sequence)) {
            report_dropped(i, names, sequence);
            dropped = i;
            continue;
        }
        if (!rank_series(i, names, s.data_file, sequence)) return 1;
        out.series.push_back(std::move(sequence));
        if (i < names.size())
            out.names.push_back(names[i]);
        else
            unnamed.push_back(std::to_string(i));
    }
    if (out.series.empty()) {
        std::cout << " EMPTY INPUT OR SINGLE SYMBOL INPUT " << std::endl;
        return 1;
    }
    if (out.series.size() < streams.size())
        notice(std::to_string(out.series.size()) + " of " + std::to_string(streams.size()) +
               " series kept; series indices in the outputs count the kept series only");
    if (s.run.scalar_dir && out.series.size() < 2) {
        refusal("-j: the scalar direction value needs series 0 and 1, but " +
                data_file_series(dropped, names) + " was dropped (1 of 2 series kept)");
        return 1;
    }
    if (!s.name_file.empty()) report_name_count(s.name_file, names, in_data, unnamed);
    if (!unnamed.empty()) out.names.clear();
    // Records that cannot be held are refused before the pairs take time and memory.
    const auto kept = static_cast<unsigned>(out.series.size());
    if (selector_fault(s.selector, kept)) return std::nullopt;
    if (!records_fit(selected_pair_count(s.selector, kept, s.include_self), s.run)) return 1;
    out.keymap = _STRING_PROC_::process_key_string_(s.selector, kept, s.include_self);
    return std::nullopt;
}
