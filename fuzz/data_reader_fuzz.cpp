// Fuzzes the data-file reader: the first two bytes choose the orientation, the value kind
// (common partition, with first differences, per-variable partitions, symbolic, words),
// names, the data length, the boundaries and the read chunk; the rest is the data file.
// Each input is read twice, in chunks of 1 to 16 bytes and in one chunk; both readings must
// agree and keep the reader's own bounds.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input_file.h"
#include "input/data_reader.h"

namespace {

constexpr std::uint32_t unlimited = 100000000;  // the driver's default data length

enum class value_kind { common, differenced, per_variable, symbolic, words };

struct reading {
    bool across;
    value_kind kind;
    bool names;
    std::uint32_t data_length;
    std::vector<double> boundaries;
    std::size_t chunk_bytes;
};

reading reading_of(std::uint8_t mode, std::uint8_t extra) {
    static const std::vector<double> boundary_sets[] = {
        {}, {0.5}, {-1.0, 0.0, 1e300, 2.0}, {std::numeric_limits<double>::quiet_NaN(), 1.0}};
    static const std::uint32_t lengths[] = {unlimited, 0, 1, 3};
    static const value_kind kinds[] = {value_kind::common, value_kind::per_variable,
                                       value_kind::symbolic, value_kind::words};
    reading r;
    r.across = (mode & 1u) != 0;
    r.kind = kinds[(mode >> 1) & 3u];
    if (r.kind == value_kind::common && (extra & 16u) != 0) r.kind = value_kind::differenced;
    r.names = (mode & 8u) != 0;
    r.data_length = lengths[(mode >> 4) & 3u];
    r.boundaries = boundary_sets[(mode >> 6) & 3u];
    r.chunk_bytes = 1 + (extra & 15u);
    return r;
}

// Enough boundary vectors that no variable lacks one (which would end the process): one per
// line, or one per byte of the longest line, more than it can hold values. Most are empty
// so that building them stays cheap.
std::vector<std::vector<double>> partitions_for(std::string_view text, const reading& r) {
    std::size_t lines = 1, longest = 0, current = 0;
    for (const char c : text) {
        if (c == '\n') {
            ++lines;
            current = 0;
        } else {
            longest = std::max(longest, ++current);
        }
    }
    const std::size_t count = (r.across ? lines : longest) + 1;
    std::vector<std::vector<double>> partitions(count);
    for (std::size_t k = 0; k < count; k += 3) partitions[k] = r.boundaries;
    return partitions;
}

data_reader read(const std::string& path, const reading& r,
                 const std::vector<std::vector<double>>& partitions) {
    const std::string orientation = r.across ? "across" : "column";
    switch (r.kind) {
        case value_kind::common:
        case value_kind::differenced:
            return data_reader(path, orientation, r.boundaries, r.data_length, r.names,
                               r.kind == value_kind::differenced);
        case value_kind::per_variable:
            return data_reader(path, orientation, partitions, r.data_length, r.names);
        case value_kind::symbolic:
            return data_reader(path, orientation, r.data_length, r.names);
        case value_kind::words:
            break;
    }
    return data_reader(path, r.data_length);
}

// Lines of the file up to the last one that holds anything: a byte-order mark at the start
// is no part of the first line, and the blank lines that end the file are no lines.
std::size_t lines_to_last_content(std::string_view text) {
    const std::string_view mark = config_lexer::byte_order_mark;
    if (text.substr(0, mark.size()) == mark) text.remove_prefix(mark.size());
    std::size_t lines = 0, through_content = 0;
    bool content = false;  // in the current line
    for (const char c : text) {
        if (c == '\n') {
            ++lines;
            if (content) through_content = lines;
            content = false;
        } else if (!data_file::is_blank(c)) {
            content = true;
        }
    }
    return content ? lines + 1 : through_content;
}

// Bounds every reading keeps: one variable per line across, at most the data length per
// line across (and in total for variable 0 in columns), columns of one length, symbols
// within the boundaries.
void check_bounds(const data_reader& reader, std::string_view text, const reading& r,
                  const std::vector<std::vector<double>>& partitions) {
    const bool across = r.across || r.kind == value_kind::words;
    if (across && reader.data.size() != lines_to_last_content(text)) __builtin_trap();
    for (std::size_t k = 0; k < reader.data.size(); ++k) {
        const std::vector<symbol>& variable = reader.data[k];
        if (across && variable.size() > r.data_length) __builtin_trap();
        if (!across && k == 0 && r.data_length > 0 && variable.size() > r.data_length)
            __builtin_trap();
        // No value moves to another column: a row adds to every series or to none.
        if (!across && variable.size() != reader.data[0].size()) __builtin_trap();
        std::size_t largest = std::numeric_limits<std::uint32_t>::max();
        if (r.kind == value_kind::common || r.kind == value_kind::differenced)
            largest = r.boundaries.size();
        if (r.kind == value_kind::per_variable) largest = partitions[k].size();
        for (const symbol s : variable)
            if (s.value > largest) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // What the reader says about cut lines would flood the fuzzer's output: a failed
    // stream writes nothing.
    std::cerr.setstate(std::ios::badbit);
    if (size < 2) return 0;
    const reading r = reading_of(data[0], data[1]);
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string& path = fuzz_input_file::write(data + 2, size - 2);
    const std::vector<std::vector<double>> partitions = partitions_for(text, r);

    // No line is too long: the process must not end.
    const data_file::scoped_read_limits small({r.chunk_bytes, size + 1});
    const data_reader in_small_chunks = read(path, r, partitions);
    check_bounds(in_small_chunks, text, r, partitions);
    const data_file::scoped_read_limits whole({size + 1, size + 1});  // the file in one chunk
    const data_reader in_one_chunk = read(path, r, partitions);
    if (in_small_chunks.data != in_one_chunk.data || in_small_chunks.keys_ != in_one_chunk.keys_)
        __builtin_trap();
    return 0;
}
