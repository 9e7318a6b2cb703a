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

std::string quoted(const std::string& value) {
    // A control character (a line break in a file name) is written as an escape, so that
    // the message stays one line of its own.
    std::string text = "'";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\t') {
            text += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            text += escape;
        } else {
            text += c;
        }
    }
    return text + "'";
}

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
