// The tool's own lines on standard error: every notice and every refusal goes through
// here, which owns the "vantrel: " prefix and the ending of a refusal before the run, and
// the two text helpers every message uses (a quoted value, an "a, b and c" list).
#pragma once

#include <string>
#include <vector>

namespace tool_messages {

// The program name every line on standard error starts with, followed by ": ".
constexpr const char* prefix = "vantrel: ";
// The ending of a refusal before the run.
constexpr const char* nothing_run = "; nothing was run";

// Writes "vantrel: " + text and a line end to standard error, whole and at once.
void notice(const std::string& text);
// A refusal before the run: notice(text + "; nothing was run").
void refusal(const std::string& text);

// "'value'": a value as the user wrote it, its control characters escaped ("\n", "\x01").
std::string quoted(const std::string& value);
// "a", "a and b", "a, b and c"; past `shown` items (0: all), "a, b, … and N more".
std::string joined(const std::vector<std::string>& items, std::size_t shown = 0);

}  // namespace tool_messages
