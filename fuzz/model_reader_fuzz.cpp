// Fuzzes the model-file reader: the first byte chooses the model type (crossed or own
// rows), the rest is the model file. A model that prints is read back from its text form:
// the transitions, printed as integers, must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "automata/model_reader.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char* type = (data[0] & 1u) != 0 ? "XPFSA" : "PFSA";
    const PFSA model = SCC_UTIL__::read_mc(fuzz_input_file::write(data + 1, size - 1), type);
    std::ostringstream out;
    model.mc_print(out);
    const std::string text = out.str();
    if (text.empty()) return 0;
    const PFSA again = SCC_UTIL__::read_mc(
        fuzz_input_file::write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
        type);
    if (again.aut != model.aut) __builtin_trap();
    return 0;
}
