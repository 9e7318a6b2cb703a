// Fuzzes the configuration reader: the input is a configuration file, read through every
// accessor and value type under the keys its own key lines name and a few the tool uses.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/config.h"
#include "fuzz_input_file.h"

namespace {

// Keys of the input's key lines (at most a few, so that one input stays fast), then keys
// the tool itself reads.
std::set<std::string> keys_of(const std::string& text) {
    std::set<std::string> keys = {"PARTITION", "DATA_LENGTH", "OMEGA_VECTOR"};
    std::istringstream in(text);
    std::size_t found = 0;
    for (std::string line; found < 4 && std::getline(in, line);) {
        const std::vector<std::string> tokens = CONFIG::cheap_tokenise(line);
        if (!tokens.empty() && CONFIG::strbeg(tokens.front(), "#")) {
            keys.insert(tokens.front().substr(1));
            ++found;
        }
    }
    return keys;
}

void read_every_way(const CONFIG& config, const std::string& key) {
    int i = 0;
    unsigned int u = 0;
    double d = 0.0;
    bool b = false;
    std::string s;
    config.set(i, key);
    config.set(u, key);
    config.set(d, key);
    config.set(b, key);
    config.set(s, key);
    std::vector<double> vector;
    config.set_vector(vector, key);
    std::vector<std::vector<symbol>> rows;
    config.set_vector_vector(rows, key);
    std::map<int, std::map<symbol, int>> int_table;
    config.set_map(int_table, key);
    std::map<int, std::map<symbol, double>> double_table;
    config.set_map(double_table, key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CONFIG config(fuzz_input_file::write(data, size));
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& key : keys_of(text)) read_every_way(config, key);
    return 0;
}
