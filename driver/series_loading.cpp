// Partition, name and key files, the choice of data-file reader, and the validation and
// selection of the series.
#include "driver/series_loading.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "driver/selection.h"

std::vector<std::vector<double>> read_partition_file(const std::string& filename) {
    std::vector<std::vector<double>> partitions;
    data_file::for_each_line(filename, [&](data_file::line_scanner& fields) {
        std::vector<double>& boundaries = partitions.emplace_back();
        for (double x; fields.next_double(x);) boundaries.push_back(x);
        return true;
    });
    return partitions;
}

std::vector<std::string> read_name_file(const std::string& filename) {
    std::vector<std::string> names;
    std::ifstream in(filename, std::ios::in | std::ios::binary);
    for (std::string line; std::getline(in, line);) names.push_back(line);
    return names;
}

std::string read_key_file(const std::string& filename) {
    std::ifstream in(filename, std::ios::in | std::ios::binary);
    std::string line;
    std::getline(in, line);
    return line;
}

bool check_readable(const std::string& filename, const char* kind) {
    errno = 0;
    std::ifstream in(filename, std::ios::in | std::ios::binary);
    if (in.is_open()) {
        in.peek();  // a directory opens, but fails on the first read
        if (!in.bad()) return true;
    }
    const int error = errno;
    std::cerr << "vantrel: cannot open " << kind << " file '" << filename
              << "': " << (error ? std::strerror(error) : "cannot be read") << std::endl;
    return false;
}

data_reader make_reader(const driver_settings& s, std::vector<std::vector<double>> partitions) {
    if (s.data_type != "continuous")
        return data_reader(s.data_file, s.data_dir, s.data_length, false);
    if (!s.partition_file.empty())
        return data_reader(s.data_file, s.data_dir, std::move(partitions), s.data_length, false);
    return data_reader(s.data_file, s.data_dir, s.partition, s.data_length, false,
                       s.use_derivative);
}

bool check_symbols(const std::vector<std::vector<symbol>>& data, const std::string& filename) {
    for (std::size_t k = 0; k < data.size(); ++k)
        for (const symbol& s : data[k])
            if (s.value > largest_symbol) {
                std::cerr << "vantrel: " << filename << ": variable " << k << " holds the symbol "
                          << s.value << ", above " << largest_symbol
                          << ", the largest symbol a run handles" << std::endl;
                return false;
            }
    return true;
}

bool validate(const std::vector<symbol>& sequence) {
    for (const symbol& s : sequence)
        if (s != sequence.front()) return true;
    return false;
}

std::optional<int> select_series(std::vector<Symbolic_string_> streams,
                                 const std::vector<std::string>& names,
                                 const driver_settings& settings, selection& out) {
    if (settings.run.scalar_dir) {
        if (streams.size() < 2) {
            std::cout << " not enough data vars" << std::endl;
            return 1;
        }
        streams.erase(streams.begin() + 2, streams.end());
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (!validate(streams[i].seq)) continue;
        out.series.push_back(std::move(streams[i].seq));
        if (i < names.size()) out.names.push_back(names[i]);
    }
    if (out.series.empty()) {
        std::cout << " EMPTY INPUT OR SINGLE SYMBOL INPUT " << std::endl;
        return 1;
    }
    if (out.names.size() != out.series.size()) out.names.clear();
    out.keymap = _STRING_PROC_::process_key_string_(
        settings.selector, static_cast<unsigned>(out.series.size()), settings.include_self);
    return std::nullopt;
}
