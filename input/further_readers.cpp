// The further file constructors of the data-file reader (word conversion, one boundary
// vector, unsigned values, with or without an orientation) and its socket mode.
#include <cstdint>
#include <limits>

#include "input/data_reader.h"

namespace {

// Word conversion: a base-10 long as strtol reads it (optional sign, then digits, stopping
// at the first other character; saturating at the limits of long; 0 without digits), of
// which the low 32 bits are the symbol.
class word_values : public data_file::value_policy_base {
public:
    static constexpr const char* kind = "word";
    static constexpr const char* expected = "a word";  // never met: every word is a value

    bool next(data_file::line_scanner& fields, std::size_t, symbol& out) const {
        std::string_view word;
        if (!fields.next_word(word)) return false;
        out = symbol(static_cast<std::uint32_t>(to_long(word)));  // modulo 2^32
        return true;
    }

private:
    static long to_long(std::string_view word) {
        std::size_t i = 0;
        const bool negative = i < word.size() && word[i] == '-';
        if (i < word.size() && (word[i] == '-' || word[i] == '+')) ++i;
        // Accumulated towards the sign's limit so that LONG_MIN itself is reached.
        long value = 0;
        constexpr long low = std::numeric_limits<long>::min();
        constexpr long high = std::numeric_limits<long>::max();
        for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
            const int digit = word[i] - '0';
            if (negative) {
                if (value < (low + digit) / 10) return low;
                value = value * 10 - digit;
            } else {
                if (value > (high - digit) / 10) return high;
                value = value * 10 + digit;
            }
        }
        return value;
    }
};

}  // namespace

data_reader::data_reader(std::string filename, std::uint32_t data_length)
    : socket_mode(false), server(nullptr) {
    word_values values;
    data_file::read_across(filename, values, data_length, false, data, keys_);
}

data_reader::data_reader(std::string filename) : socket_mode(false), server(nullptr) {
    word_values values;
    data_file::read_across(filename, values, data_file::no_limit, false, data, keys_);
}

data_reader::data_reader(std::string filename, std::vector<double> partition,
                         std::uint32_t data_length)
    : socket_mode(false), server(nullptr) {
    data_file::common_partition_values values(std::move(partition), false);
    data_file::read_across(filename, values, data_length, false, data, keys_);
}

data_reader::data_reader(std::string filename, std::vector<double> partition)
    : socket_mode(false), server(nullptr) {
    data_file::common_partition_values values(std::move(partition), false);
    data_file::read_across(filename, values, data_file::no_limit, false, data, keys_);
}

data_reader::data_reader(std::string filename, std::string orientation,
                         std::vector<double> partition)
    : socket_mode(false), server(nullptr) {
    data_file::common_partition_values values(std::move(partition), false);
    data_file::read_file(filename, orientation, values, data_file::no_limit, false, data, keys_);
}

data_reader::data_reader(std::string filename, std::string orientation)
    : socket_mode(false), server(nullptr) {
    data_file::symbolic_values values;
    data_file::read_file(filename, orientation, values, data_file::no_limit, false, data, keys_);
}

data_reader::data_reader(int port, int capacity, const std::string& address)
    : socket_mode(true), server(std::make_unique<server_>(port, capacity, address)) {}
