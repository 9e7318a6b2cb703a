// The free loaders, built on the data-file reading rules: one pass over each file, values
// read from the start of a line until an extraction fails, quantised by the boundary rule.
#include "input/free_loaders.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <limits>

#include "input/data_reader.h"

namespace {

using data_file::line_scanner;

// No path can be this long; a longer name stands for a file that cannot exist.
constexpr std::size_t longest_name = 4096;

// Continuous values quantised with one boundary vector.
data_file::common_partition_values quantised(std::vector<double> partition) {
    return data_file::common_partition_values(std::move(partition), false);
}

// Appends the symbols of the line's values to `out` until `out` holds `limit` symbols.
template <class Values>
void append_values(line_scanner& fields, Values& values, std::uint64_t limit,
                   std::vector<symbol>& out) {
    symbol s;
    while (out.size() < limit && values.next(fields, 0, s)) out.push_back(s);
}

// ---- numbered files, one column ----

// Says on standard error where a run of numbered files stopped and what it left unread.
void report_early_stop(const std::string& name, std::size_t line, std::uint32_t column,
                       std::uint64_t k, std::uint32_t last, std::uint32_t width) {
    std::cerr << "get_continuous_DataMatrix: " << name << ":" << line << " has no value at column "
              << column << " (counted from 0); files " << name << " to "
              << numbered_file_name(last, width) << " were not loaded (" << (last - k + 1)
              << " files)" << std::endl;
}

// Steps over the values before `column`; false when the line has no value left for it
// (trailing blanks or a carriage return end a line as much as its last character does).
bool skip_columns(line_scanner& fields, std::uint32_t column) {
    double dropped;
    for (std::uint32_t c = 0; c < column; ++c)
        if (!fields.next_double(dropped)) return false;
    return column == 0 || !fields.current_field().empty();
}

// What reading one numbered file found.
struct column_read {
    bool complete = true;   // false: a line lacked the column; the run must stop
    std::size_t lines = 0;  // lines read; the last one is the short line when incomplete
};

// Reads value `column` of every line of numbered file `name`, while `series` holds fewer
// than `limit` symbols.
column_read read_column(const std::string& name, std::uint32_t column,
                        data_file::common_partition_values& values, std::uint32_t limit,
                        std::vector<symbol>& series) {
    column_read result;
    data_file::for_each_line(name, [&](line_scanner& fields) {
        if (series.size() >= limit) return false;
        ++result.lines;
        if (!skip_columns(fields, column)) return result.complete = false;
        symbol s;
        if (values.next(fields, 0, s)) series.push_back(s);
        return true;
    });
    return result;
}

// The one-column numbered-file loader; `emit` appends one file's series to the output.
template <class Emit>
void load_numbered_column(std::uint32_t first, std::uint32_t last, std::uint32_t width,
                          std::uint32_t column, std::vector<double> partition,
                          std::uint32_t data_length, Emit&& emit) {
    data_file::common_partition_values values = quantised(std::move(partition));
    for (std::uint64_t k = first; k <= last; ++k) {
        const std::string name = numbered_file_name(k, width);
        std::vector<symbol> series;
        const column_read read = read_column(name, column, values, data_length, series);
        if (!read.complete) {
            std::cout << " Column number too large for datafile " << std::endl;
            report_early_stop(name, read.lines, column, k, last, width);
            return;
        }
        emit(series);
    }
}

// ---- numbered files, several columns ----

// Boundaries and radix of each position, and the alphabet size; false when the alphabet
// size does not fit in 32 bits.
struct mixed_radix {
    std::vector<std::vector<double>> boundaries;  // per position
    std::uint32_t alphabet_size = 1;

    bool build(std::size_t positions, const column_boundaries& column_partitions) {
        std::uint64_t product = 1;
        boundaries.resize(positions);
        for (std::size_t d = 0; d < positions; ++d) {
            if (const auto found = column_partitions.find(static_cast<std::uint32_t>(d));
                found != column_partitions.end())
                for (const auto& [index, boundary] : found->second)
                    boundaries[d].push_back(boundary);
            product *= boundaries[d].size() + 1;
            if (product > std::numeric_limits<std::uint32_t>::max()) return false;
        }
        alphabet_size = static_cast<std::uint32_t>(product);
        return true;
    }

    // s_0 + s_1 (n_0 + 1) + s_2 (n_0 + 1)(n_1 + 1) + …; below alphabet_size.
    std::uint32_t combine(const std::vector<double>& value) const {
        std::uint32_t symbol_value = 0, weight = 1;
        for (std::size_t d = 0; d < boundaries.size(); ++d) {
            symbol_value += quantise(value[d], boundaries[d]) * weight;
            weight *= static_cast<std::uint32_t>(boundaries[d].size() + 1);
        }
        return symbol_value;
    }
};

// Reads the values of the (ascending) selected columns from one left-to-right reading of
// the line; false when the line ends, or stops being numbers, before the last of them.
bool read_selected(line_scanner& fields, const std::vector<unsigned>& columns,
                   std::vector<double>& value) {
    std::size_t d = 0;
    double x = 0.0;
    for (std::uint64_t c = 0; d < columns.size(); ++c) {
        if (!fields.next_double(x)) return false;
        for (; d < columns.size() && columns[d] == c; ++d) value[d] = x;
    }
    return true;
}

// ---- symbolic files ----

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Steps over the separator after a value: whitespace, then one non-whitespace character,
// unless whitespace alone separates this value from a next one. False when none follows.
bool skip_separator(line_scanner& fields) {
    const std::string_view rest = fields.rest();
    std::size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || (rest[i] >= '\t' && rest[i] <= '\r'))) ++i;
    if (i == rest.size()) return false;
    const bool blanks_alone = i > 0 && is_digit(rest[i]);
    fields = line_scanner(rest.substr(blanks_alone ? i : i + 1), fields.line_index());
    return true;
}

void load_symbolic(const std::string& filename, std::uint64_t limit,
                   std::vector<std::vector<symbol>>* out) {
    if (out == nullptr) {
        std::cerr << "get_Symbolic_DataMatrix: no output vector given; " << filename << " not read"
                  << std::endl;
        return;
    }
    const data_file::symbolic_values values(filename);
    data_file::for_each_line(filename, [&](line_scanner& fields) {
        std::vector<symbol>& series = out->emplace_back();
        symbol s;
        while (series.size() < limit && values.next(fields, 0, s)) {
            series.push_back(s);
            if (!skip_separator(fields)) break;
        }
        return true;
    });
}

bool has_output(const void* out) {
    if (out == nullptr)
        std::cerr << "get_continuous_DataMatrix: no output vector given" << std::endl;
    return out != nullptr;
}

}  // namespace

std::string numbered_file_name(std::uint64_t k, std::uint32_t width) {
    std::string digits = std::to_string(k);
    if (width >= longest_name) return std::string();
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits + ".txt";
}

void get_continuous_DataMatrix(std::string filename, std::string orientation,
                               std::vector<double> partition, std::uint32_t data_length,
                               std::vector<symbol>& out) {
    data_file::common_partition_values values = quantised(std::move(partition));
    if (data_file::is_across(orientation)) {
        bool read = false;
        data_file::for_each_line(filename, [&](line_scanner& fields) {
            read = true;
            append_values(fields, values, data_length, out);
            return false;
        });
        if (!read) std::cout << "COULDNOT READ DATAFILE" << std::endl;
        return;
    }
    data_file::for_each_line(filename, [&](line_scanner& fields) {
        if (out.size() >= data_length) return false;
        symbol s;
        if (values.next(fields, 0, s)) out.push_back(s);
        return true;
    });
}

void get_continuous_DataMatrix(std::string filename, std::vector<double> partition,
                               std::uint32_t data_length, std::vector<std::vector<symbol>>* out) {
    if (!has_output(out)) return;
    data_file::common_partition_values values = quantised(std::move(partition));
    data_file::for_each_line(filename, [&](line_scanner& fields) {
        append_values(fields, values, data_length, out->emplace_back());
        return true;
    });
}

void get_continuous_DataMatrix(std::string filename, std::vector<double> partition,
                               std::uint32_t data_length, std::vector<Symbolic_string_>& out) {
    if (data_length == 0) return;
    const auto alphabet_size = static_cast<std::uint32_t>(partition.size() + 1);
    data_file::common_partition_values values = quantised(std::move(partition));
    std::vector<symbol> sequence;
    data_file::for_each_line(filename, [&](line_scanner& fields) {
        append_values(fields, values, data_file::no_limit, sequence);
        out.emplace_back(sequence, alphabet_size);
        return sequence.size() < data_length;
    });
}

void get_continuous_DataMatrix(std::uint32_t first, std::uint32_t last, std::uint32_t width,
                               std::uint32_t column, std::vector<double> partition,
                               std::uint32_t data_length, std::vector<std::vector<symbol>>* out) {
    if (!has_output(out)) return;
    load_numbered_column(first, last, width, column, std::move(partition), data_length,
                         [&](std::vector<symbol>& series) { out->push_back(std::move(series)); });
}

void get_continuous_DataMatrix(std::uint32_t first, std::uint32_t last, std::uint32_t width,
                               std::uint32_t column, std::vector<double> partition,
                               std::uint32_t data_length, std::vector<Symbolic_string_>& out) {
    const auto alphabet_size = static_cast<std::uint32_t>(partition.size() + 1);
    load_numbered_column(
        first, last, width, column, std::move(partition), data_length,
        [&](const std::vector<symbol>& series) { out.emplace_back(series, alphabet_size); });
}

void get_continuous_DataMatrix(std::uint32_t first, std::uint32_t last, std::uint32_t width,
                               std::vector<unsigned> columns, column_boundaries column_partitions,
                               std::uint32_t data_length, std::vector<Symbolic_string_>& out) {
    std::sort(columns.begin(), columns.end());
    mixed_radix radix;
    if (!radix.build(columns.size(), column_partitions)) {
        std::cerr << "get_continuous_DataMatrix: the " << columns.size()
                  << " selected columns give more than 2^32 - 1 symbols; no file loaded"
                  << std::endl;
        return;
    }
    std::vector<double> value(columns.size());
    for (std::uint64_t k = first; k <= last; ++k) {
        std::vector<symbol> stream;
        data_file::for_each_line(numbered_file_name(k, width), [&](line_scanner& fields) {
            if (stream.size() >= data_length) return false;
            if (read_selected(fields, columns, value))
                stream.emplace_back(radix.combine(value));
            else
                std::cout << "Error In Reading Multiple Column" << std::endl;
            return true;
        });
        out.emplace_back(stream, radix.alphabet_size);
    }
}

void get_Symbolic_DataMatrix(std::string filename, char, std::vector<std::vector<symbol>>* out) {
    load_symbolic(filename, data_file::no_limit, out);
}

void get_Symbolic_DataMatrix(std::string filename, char, std::uint32_t data_length,
                             std::vector<std::vector<symbol>>* out) {
    load_symbolic(filename, data_length, out);
}
