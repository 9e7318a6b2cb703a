// Fuzzes the selector grammar and its fault check: the first byte chooses the number of kept
// series (below 64, as many as a data file holds in practice) and whether self pairs count;
// the rest is the selector string.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "driver/selection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned int n = data[0] & 63u;
    const bool include_self = (data[0] & 64u) != 0;
    const std::string key(reinterpret_cast<const char*>(data + 1), size - 1);
    const keymap_t keymap = _STRING_PROC_::process_key_string_(key, n, include_self);
    // Every index the selector yields names a kept series.
    for (const auto& [target, sources] : keymap) {
        if (target >= n || sources.empty()) __builtin_trap();
        for (std::uint32_t s : sources)
            if (s >= n || (s == target && !include_self)) __builtin_trap();
    }
    // A fault names a token; the check never fails on a selector the grammar reads.
    if (const std::optional<std::string> fault = selector_fault(key, n))
        if (fault->empty()) __builtin_trap();
    return 0;
}
