// The environment under which the tool's file system refuses renames, truncating opens or
// locks, or renames slowly, through the preloaded library tests/fs_fault, for the rows of
// outputs written where the whole-file write cannot hold.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace fs_fault {

// "NAME=value" entries that preload the library with `faults`, its comma-separated items
// ("rename=EPERM", "rename-into-place=EPERM,trunc-open=EACCES", "flock=ENOLCK",
// "rename-delay-ms=3"). The library is built without the sanitizers; a sanitized tool
// accepts it ahead of its runtime once told not to check the order of its libraries.
inline std::vector<std::string> environment(const std::string& faults) {
    std::string sanitizer = "ASAN_OPTIONS=";
    if (const char* given = std::getenv("ASAN_OPTIONS")) sanitizer += std::string(given) + ":";
    return {std::string("LD_PRELOAD=") + VANTREL_FS_FAULT_LIBRARY, "VANTREL_FS_FAULT=" + faults,
            sanitizer + "verify_asan_link_order=0"};
}

}  // namespace fs_fault
