// The free loaders: series read from text files straight into symbol vectors or streams,
// from one file, from a run of numbered files (one column, or several columns combined into
// one symbol), and symbolic files of separated values. Every loader appends to its output.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/symbol.h"
#include "foundation/symbolic_string.h"

// Boundaries per position of the selected columns (0, 1, … in ascending column order):
// boundary index -> boundary value, used in index order. A position without an entry has none.
using column_boundaries = std::map<std::uint32_t, std::map<std::uint32_t, double>>;

// One series: "across" takes the values of the first line, any other orientation the first
// value of every line; stops once `out` holds `data_length` symbols. An unreadable first line
// in the across orientation prints "COULDNOT READ DATAFILE".
void get_continuous_DataMatrix(std::string filename, std::string orientation,
                               std::vector<double> partition, std::uint32_t data_length,
                               std::vector<symbol>& out);

// One series per line, at most `data_length` values per line.
void get_continuous_DataMatrix(std::string filename, std::vector<double> partition,
                               std::uint32_t data_length, std::vector<std::vector<symbol>>* out);

// Growing prefixes: after each line, a stream of every value read so far (alphabet size
// |partition| + 1); stops after the line with which `data_length` values are reached.
void get_continuous_DataMatrix(std::string filename, std::vector<double> partition,
                               std::uint32_t data_length, std::vector<Symbolic_string_>& out);

// Numbered files first … last (names zero-padded to `width` digits, then ".txt"): one series
// per file from value `column` of every line, at most `data_length` values per file. A line
// without that column prints " Column number too large for datafile " and ends the loading.
void get_continuous_DataMatrix(std::uint32_t first, std::uint32_t last, std::uint32_t width,
                               std::uint32_t column, std::vector<double> partition,
                               std::uint32_t data_length, std::vector<std::vector<symbol>>* out);

// As above, one stream per file with alphabet size |partition| + 1.
void get_continuous_DataMatrix(std::uint32_t first, std::uint32_t last, std::uint32_t width,
                               std::uint32_t column, std::vector<double> partition,
                               std::uint32_t data_length, std::vector<Symbolic_string_>& out);

// Numbered files, several columns per line combined into one mixed-radix symbol; one stream
// per file with alphabet size = product of (boundaries + 1) over the positions. A line short
// of a selected column prints "Error In Reading Multiple Column" and adds no symbol.
void get_continuous_DataMatrix(std::uint32_t first, std::uint32_t last, std::uint32_t width,
                               std::vector<unsigned> columns, column_boundaries column_partitions,
                               std::uint32_t data_length, std::vector<Symbolic_string_>& out);

// One series per line of unsigned values separated by one character each (any
// non-whitespace character) or by whitespace alone.
void get_Symbolic_DataMatrix(std::string filename, char separator,
                             std::vector<std::vector<symbol>>* out);

// As above, at most `data_length` values per line.
void get_Symbolic_DataMatrix(std::string filename, char separator, std::uint32_t data_length,
                             std::vector<std::vector<symbol>>* out);

// Name of numbered file `k`: the number zero-padded to at least `width` digits, then ".txt";
// empty when the name would be too long for any file system.
std::string numbered_file_name(std::uint64_t k, std::uint32_t width);
