// Console and string utilities of the `SCC_UTIL__` scope: the fatal-or-not console
// message, trimming, a progress bar and small string editors. Other parts of the
// scope (model reading, reference chains, state merging) are declared with the automata.
#pragma once

#include <string>
#include <string_view>

namespace SCC_UTIL__ {

// Prints the upper-cased message, " in function " and `where`; ends the process with
// status 1 when the message as passed contains "ERROR".
void _MESSAGE(std::string message, const char* where);

// `text` without the leading and trailing characters that are in `strip`.
std::string trim(const std::string& text, const std::string& strip);

// Draws a 40-cell coloured progress bar for the fraction `f`, overwriting the line; draws
// nothing once standard output has failed.
void print_status(float f);

// True once a write to standard output has failed (a closed pipe, a full disk): the
// console writers then stop writing to it.
bool standard_output_failed();

// Removes `pattern` until no occurrence is left (also ones formed by removals); false
// when it did not occur at all.
bool removeSubstrs(std::string& text, const std::string& pattern);

// Removes every whitespace character from `text` in place and returns a copy of it.
std::string removeSubstrs__(std::string& text);

// Replaces every occurrence of `search` by `replacement`, never rescanning inserted text.
void ReplaceStringInPlace(std::string& text, const std::string& search,
                          const std::string& replacement);

// True when strtod consumes the whole, non-empty text.
bool isOnlyDouble(const char* text);

}  // namespace SCC_UTIL__
