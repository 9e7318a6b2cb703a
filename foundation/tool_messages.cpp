// The tool's own lines on standard error.
#include "foundation/tool_messages.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace tool_messages {

namespace {

// Notices are held only before the run's threads start: the loop's lines take no lock.
std::atomic<bool> holding{false};
std::mutex held_lock;
std::string held;  // the lines kept back

void write_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void notice(const std::string& text) {
    // One write of the whole line, so that lines of several threads never interleave.
    const std::string line = prefix + text + "\n";
    if (holding) {
        const std::lock_guard<std::mutex> lock(held_lock);
        if (holding) {
            held += line;
            return;
        }
    }
    write_line(line);
}

void hold() {
    const std::lock_guard<std::mutex> lock(held_lock);
    holding = true;
}

void release() {
    const std::lock_guard<std::mutex> lock(held_lock);
    holding = false;
    if (!held.empty()) write_line(held);
    held.clear();
}

std::string file_label(const std::string& noun, const std::string& path,
                       const std::string& option) {
    return "the " + noun + " " + quoted(path) + " (" + option + ")";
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
