// The environment under which the tool's reads of one file fail midway, through the
// preloaded library tests/read_fault, for the rows of inputs whose read fails at an offset.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace read_fault {

// "NAME=value" entries that make every read of `path` (as the tool resolves it in its
// directory) from byte `after` on fail with EIO. The library is built without the
// sanitizers; a sanitized tool accepts it ahead of its runtime once told not to check
// the order of its libraries.
inline std::vector<std::string> environment(const std::string& path, std::size_t after) {
    std::string sanitizer = "ASAN_OPTIONS=";
    if (const char* given = std::getenv("ASAN_OPTIONS")) sanitizer += std::string(given) + ":";
    return {std::string("LD_PRELOAD=") + VANTREL_READ_FAULT_LIBRARY,
            "VANTREL_READ_FAULT_PATH=" + path, "VANTREL_READ_FAULT_AFTER=" + std::to_string(after),
            sanitizer + "verify_asan_link_order=0"};
}

}  // namespace read_fault
