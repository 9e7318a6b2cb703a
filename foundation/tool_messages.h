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

// Writes "vantrel: " + text and a line end to standard error, whole and at once (kept
// back while notices are held).
void notice(const std::string& text);
// Keeps the notices back until `release`, while it is not yet known that standard error is
// no input of the run.
void hold();
// Writes the notices kept back, in order, and writes every later one at once.
void release();
// A refusal before the run: notice(text + "; nothing was run").
void refusal(const std::string& text);

// "'value'": a value as the user wrote it, its control characters escaped ("\n", "\x01").
std::string quoted(const std::string& value);
// "the NOUN 'PATH' (OPTION)": a file of the run as every message names it.
std::string file_label(const std::string& noun, const std::string& path, const std::string& option);
// "a", "a and b", "a, b and c"; past `shown` items (0: all), "a, b, … and N more".
std::string joined(const std::vector<std::string>& items, std::size_t shown = 0);

}  // namespace tool_messages
