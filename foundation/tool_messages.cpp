// The tool's own lines on standard error.
#include "foundation/tool_messages.h"

#include <cstdio>

namespace tool_messages {

void notice(const std::string& text) {
    // One write of the whole line, so that lines of several threads never interleave.
    const std::string line = prefix + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void refusal(const std::string& text) { notice(text + nothing_run); }

std::string quoted(const std::string& value) { return "'" + value + "'"; }

std::string joined(const std::vector<std::string>& items, std::size_t shown) {
    const std::size_t head = shown == 0 || items.size() <= shown ? items.size() : shown;
    std::string text;
    for (std::size_t i = 0; i < head; ++i) {
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    if (head < items.size()) text += " and " + std::to_string(items.size() - head) + " more";
    return text;
}

}  // namespace tool_messages
