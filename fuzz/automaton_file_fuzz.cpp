// Fuzzes the automaton-file reader (the PFSA file constructor), then prints the model and
// its sample. A "len" line makes the reader draw that many letters, so inputs asking for
// more than 99999 are skipped: they test the walk's patience, not the reader.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "automata/pfsa.h"
#include "fuzz_input_file.h"

namespace {

constexpr std::size_t max_length_digits = 5;

// True when some "len" line's value has more digits than the cap, as the reader splits
// lines and tokens.
bool asks_for_long_sample(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream tokens(line);
        std::string tag;
        std::string value;
        if (tokens >> tag && tag == "len" && tokens >> value && value.size() > max_length_digits)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (asks_for_long_sample(text)) return 0;
    const PFSA model(fuzz_input_file::write(data, size));
    std::ostringstream out;
    model.mc_print(out);
    out << model;
    return 0;
}
